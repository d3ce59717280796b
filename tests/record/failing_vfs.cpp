/*
 * Puts a thin VFS in front of SQLite's default one and hands calls on to it, except that a write
 * returns SQLITE_FULL while a shared flag is set. RegisterFailingVfs fills both method tables and
 * has to run before a connection asks for the VFS by name. Open then pairs each handle SQLite
 * holds with a real file, and the per-file functions reach that real file through the pair until
 * Close releases it. SetDiskFull flips the flag for all open files together, so a disk can fill up
 * and recover under a live connection.
 */
#include "tests/record/failing_vfs.h"

#include <atomic>
#include <mutex>

#include <sqlite3.h>

namespace {

// Atomic because the thread that sets it need not be the one SQLite writes on.
std::atomic<bool> gFull{false};
// SQLite keeps the pointer it is given at registration, so this must have static lifetime.
sqlite3_vfs gVfs;
sqlite3_io_methods gMethods;

// The file SQLite sees: our methods, then the real file behind them.
struct TFile {
  // Has to stay the first member: SQLite passes a sqlite3_file* and R casts it back to TFile*.
  sqlite3_file Base;
  // Owned: allocated in Open, freed in Close, or in Open itself when the real open fails.
  sqlite3_file* Real;
};

sqlite3_vfs* Real() { return static_cast<sqlite3_vfs*>(gVfs.pAppData); }
sqlite3_file* R(sqlite3_file* aFile) { return reinterpret_cast<TFile*>(aFile)->Real; }

int Close(sqlite3_file* f) {
  const int rc = R(f)->pMethods ? R(f)->pMethods->xClose(R(f)) : SQLITE_OK;
  // Freed after xClose, which still works on this memory.
  sqlite3_free(R(f));
  return rc;
}
int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return R(f)->pMethods->xRead(R(f), b, n, o); }
int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  // Returns before the real write, so no part of the data reaches the file. Truncate, Sync and the
  // locks go on working.
  if (gFull) return SQLITE_FULL;
  return R(f)->pMethods->xWrite(R(f), b, n, o);
}
int Truncate(sqlite3_file* f, sqlite3_int64 s) { return R(f)->pMethods->xTruncate(R(f), s); }
int Sync(sqlite3_file* f, int fl) { return R(f)->pMethods->xSync(R(f), fl); }
int FileSize(sqlite3_file* f, sqlite3_int64* s) { return R(f)->pMethods->xFileSize(R(f), s); }
int Lock(sqlite3_file* f, int l) { return R(f)->pMethods->xLock(R(f), l); }
int Unlock(sqlite3_file* f, int l) { return R(f)->pMethods->xUnlock(R(f), l); }
int CheckReserved(sqlite3_file* f, int* o) { return R(f)->pMethods->xCheckReservedLock(R(f), o); }
int FileControl(sqlite3_file* f, int op, void* a) { return R(f)->pMethods->xFileControl(R(f), op, a); }
int SectorSize(sqlite3_file* f) { return R(f)->pMethods->xSectorSize(R(f)); }
int Characteristics(sqlite3_file* f) { return R(f)->pMethods->xDeviceCharacteristics(R(f)); }
int ShmMap(sqlite3_file* f, int i, int s, int e, void volatile** p) { return R(f)->pMethods->xShmMap(R(f), i, s, e, p); }
int ShmLock(sqlite3_file* f, int o, int n, int fl) { return R(f)->pMethods->xShmLock(R(f), o, n, fl); }
void ShmBarrier(sqlite3_file* f) { R(f)->pMethods->xShmBarrier(R(f)); }
int ShmUnmap(sqlite3_file* f, int d) { return R(f)->pMethods->xShmUnmap(R(f), d); }
int Fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return R(f)->pMethods->xFetch(R(f), o, n, p); }
int Unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return R(f)->pMethods->xUnfetch(R(f), o, p); }

int Open(sqlite3_vfs*, sqlite3_filename aName, sqlite3_file* aFile, int aFlags, int* aOutFlags) {
  auto* file = reinterpret_cast<TFile*>(aFile);
  // SQLite calls xClose even after a failed xOpen if pMethods is set. It stays null until the real
  // file is open, so the error path below frees Real without a second free in Close.
  file->Base.pMethods = nullptr;
  file->Real = static_cast<sqlite3_file*>(sqlite3_malloc(Real()->szOsFile));
  if (!file->Real) return SQLITE_NOMEM;
  const int rc = Real()->xOpen(Real(), aName, file->Real, aFlags, aOutFlags);
  if (rc != SQLITE_OK) {
    sqlite3_free(file->Real);
    return rc;
  }
  file->Base.pMethods = &gMethods;
  return SQLITE_OK;
}

// These ignore the VFS passed in and give the real one its own pointer, since it may read its own
// pAppData.
int Delete(sqlite3_vfs*, const char* n, int s) { return Real()->xDelete(Real(), n, s); }
int Access(sqlite3_vfs*, const char* n, int fl, int* o) { return Real()->xAccess(Real(), n, fl, o); }
int FullPathname(sqlite3_vfs*, const char* n, int s, char* o) { return Real()->xFullPathname(Real(), n, s, o); }
int Randomness(sqlite3_vfs*, int n, char* o) { return Real()->xRandomness(Real(), n, o); }
int Sleep(sqlite3_vfs*, int us) { return Real()->xSleep(Real(), us); }
int CurrentTime(sqlite3_vfs*, double* t) { return Real()->xCurrentTime(Real(), t); }
int LastError(sqlite3_vfs*, int n, char* t) { return Real()->xGetLastError ? Real()->xGetLastError(Real(), n, t) : 0; }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return Real()->xCurrentTimeInt64(Real(), t); }

}  // namespace

void RegisterFailingVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    gMethods = {};
    // Version 3 tells SQLite that the shared memory methods, which WAL needs, and xFetch and
    // xUnfetch are present.
    gMethods.iVersion = 3;
    gMethods.xClose = Close;
    gMethods.xRead = Read;
    gMethods.xWrite = Write;
    gMethods.xTruncate = Truncate;
    gMethods.xSync = Sync;
    gMethods.xFileSize = FileSize;
    gMethods.xLock = Lock;
    gMethods.xUnlock = Unlock;
    gMethods.xCheckReservedLock = CheckReserved;
    gMethods.xFileControl = FileControl;
    gMethods.xSectorSize = SectorSize;
    gMethods.xDeviceCharacteristics = Characteristics;
    gMethods.xShmMap = ShmMap;
    gMethods.xShmLock = ShmLock;
    gMethods.xShmBarrier = ShmBarrier;
    gMethods.xShmUnmap = ShmUnmap;
    gMethods.xFetch = Fetch;
    gMethods.xUnfetch = Unfetch;
    gVfs = {};
    // Version 2 covers xCurrentTimeInt64; version 3 would promise system call methods that are not
    // filled in here.
    gVfs.iVersion = 2;
    gVfs.szOsFile = sizeof(TFile);
    gVfs.mxPathname = real->mxPathname;
    gVfs.zName = FailingVfsName;
    gVfs.pAppData = real;
    gVfs.xOpen = Open;
    gVfs.xDelete = Delete;
    gVfs.xAccess = Access;
    gVfs.xFullPathname = FullPathname;
    gVfs.xRandomness = Randomness;
    gVfs.xSleep = Sleep;
    gVfs.xCurrentTime = CurrentTime;
    gVfs.xGetLastError = LastError;
    gVfs.xCurrentTimeInt64 = CurrentTimeInt64;
    sqlite3_vfs_register(&gVfs, 0);
  });
}

void SetDiskFull(bool aFull) { gFull = aFull; }
