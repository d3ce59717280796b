// Content blocking as the windows see it: the filter lists with what became
// of each, the sites blocking is off for, and the commands that change them.
// Every change is kept in the profile and reaches the pages without a
// restart; OnChanged follows each change of state, also those that finish
// later (a list read and compiled in the background).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sigc++/sigc++.h>

struct TFilterListState {
  std::string Source;  // the file's path or the list's address
  std::string Title;   // the list's own "! Title:", or empty
  bool On = true;
  bool FromAddress = false;  // fetched from Source; can be updated
  std::int64_t ReadAt = 0;   // when its text was read (seconds since the epoch), 0 for never
  std::size_t Lines = 0;     // filter lines (comments and blanks left out)
  std::size_t Rules = 0;     // engine rules made from it
  std::map<std::string, std::size_t> Skipped;  // reason -> lines left out
  bool Added = false;        // added by the user: it can be removed, a packaged one only turned off
  std::string Problem;       // why its latest text is not in use; empty when it is
  std::int64_t NextUpdateAt = 0;  // an address's list: not fetched again before this
};

class TContentBlocking {
 public:
  virtual ~TContentBlocking() = default;

  virtual std::vector<TFilterListState> Lists() const = 0;
  // The rules are being made: pages started meanwhile wait for them.
  virtual bool Preparing() const = 0;
  // The last failure to tell the user (a list not readable, not a filter
  // list, a download that failed, the profile not writable); empty when none.
  virtual std::string Problem() const = 0;

  // False when nothing changed (no such list) or the choice could not be kept
  // (Problem says why).
  virtual bool SetListOn(const std::string& aSource, bool aOn) = 0;
  // A file's path or an http(s) address. The list is read (fetched) and
  // checked in the background; a text that is no filter list leaves the
  // rules as they were, and Problem says so. False at once for what is
  // neither, or a list already there.
  virtual bool AddList(const std::string& aSource) = 0;
  // Fetches an address's list again, unless its own "Expires" has not run
  // out yet (false then, with Problem saying until when).
  virtual bool UpdateList(const std::string& aSource) = 0;
  // Added lists only; the packaged ones are turned off instead.
  virtual bool RemoveList(const std::string& aSource) = 0;

  virtual std::vector<std::string> AllowedHosts() const = 0;
  virtual bool Allows(const std::string& aHost) const = 0;
  // "Allow on this site" and its undo; pages of the host loaded from now on
  // follow. False for an ill-formed host or when it could not be kept.
  virtual bool Allow(const std::string& aHost) = 0;
  virtual bool Disallow(const std::string& aHost) = 0;

  // Faults found in the profile's files (choices that could not be read,
  // rules that could not be written), each to tell the user once, in
  // words: the first window to ask takes them.
  std::vector<std::string> TakeNotices() { return std::exchange(FNotices, {}); }

  sigc::signal<void()> OnChanged;

 protected:
  void Tell(const std::string& aNotice) { FNotices.push_back(aNotice); }

 private:
  std::vector<std::string> FNotices;
};
