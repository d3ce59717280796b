// Holds a write lock on a file for some seconds, the way apt and dpkg lock
// theirs (fcntl record locks, which flock(1) cannot take), and says "locked"
// once it has it. usage: hold_file_lock FILE SECONDS
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s FILE SECONDS\n", argv[0]);
    return 2;
  }
  int fd = open(argv[1], O_RDWR | O_CREAT, 0640);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  struct flock lock = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
  if (fcntl(fd, F_SETLKW, &lock) != 0) {
    perror("fcntl");
    return 1;
  }
  printf("locked\n");
  fflush(stdout);
  sleep((unsigned)atoi(argv[2]));
  return 0;  // the lock goes with the process
}
