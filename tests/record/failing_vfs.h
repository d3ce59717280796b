// An SQLite VFS over the default one whose writes fail with SQLITE_FULL while
// told to: a full disk without filling one.
#pragma once

inline constexpr const char* FailingVfsName = "quillet-test-full";
// Registers the VFS once (not as the default).
void RegisterFailingVfs();
void SetDiskFull(bool aFull);
