"""What the benchmark scripts share: ending a program they started."""
import os
import signal
import subprocess


def stop_process_group(proc):
    """Ends the program started with start_new_session=True and all it started."""
    os.killpg(proc.pid, signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
