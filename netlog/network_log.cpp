/*
 * Turns the engine's request events into a bounded list of rows, and into the page's load time.
 * Attach connects the browser's signals to Start, Respond, Finish and PageLoaded. Start appends a
 * row and enters it in FOpen, through which the later two events find it by id; Finish takes it
 * out again. Rows are shared pointers changed in place, so a holder of one sees its later fields.
 * FBodyBytes follows the kept bodies as rows come and go, and listeners are told after the list
 * has changed.
 */
#include "netlog/network_log.h"

#include <glib.h>

#include "common/address.h"
#include "common/mime_type.h"
#include "engine/wv_browser.h"

std::string TNetworkLogEntry::StatusLabel() const {
  // In flight, an answer's code shows as soon as it is known and 0 shows as nothing. Once
  // finished, the outcome decides: a request cancelled after a 200 reads "cancelled".
  if (!Outcome) return Status ? std::to_string(Status) : "";
  switch (*Outcome) {
    case TRequestOutcome::Completed:
      return std::to_string(Status);
    case TRequestOutcome::Blocked:
      return "blocked";
    case TRequestOutcome::ContentFiltered:
      return "blocked by content filter";
    case TRequestOutcome::Failed:
      return "failed: " + Message;
    case TRequestOutcome::Cancelled:
      return "cancelled";
    case TRequestOutcome::CertificateError:
      return "certificate error";
  }
  return "";
}

// The empty parts are stored before parsing, so an address that does not parse is not tried again
// at each draw. Url must be set before the first call, as the split is not renewed. Path "/a" with
// query "x=1" gives "/a?x=1".
const TNetworkLogEntry::TAddressParts& TNetworkLogEntry::AddressParts() const {
  if (FAddressParts) return *FAddressParts;
  TAddressParts& parts = FAddressParts.emplace();
  auto address = ParseAddress(Url);
  if (!address) return parts;
  parts.Host = address->HostAndPort();
  parts.Path = address->Path;
  if (address->Query) parts.Path.append("?").append(*address->Query);
  return parts;
}

const std::string& TNetworkLogEntry::Host() const { return AddressParts().Host; }

const std::string& TNetworkLogEntry::Path() const { return AddressParts().Path; }

double TNetworkLogEntry::TimeMs() const {
  // Without an end the response's time serves. From 1000000 to 1250000 microseconds gives 250.0; a
  // time still at -1 lies before StartUs and gives -1.
  const std::int64_t last = EndUs >= 0 ? EndUs : ResponseUs;
  return last >= StartUs ? static_cast<double>(last - StartUs) / 1000.0 : -1.0;
}

bool TNetworkLogEntry::IsText() const { return IsTextMimeType(MimeType); }

TNetworkLog::TNetworkLog(std::size_t aMaxEntries, std::size_t aBodyBudget)
    : FMaxEntries(aMaxEntries ? aMaxEntries : 1), FBodyBudget(aBodyBudget) {}

TNetworkLog::~TNetworkLog() { Detach(); }

void TNetworkLog::Attach(TWVBrowser& aBrowser) {
  Detach();
  FBrowser = &aBrowser;
  FConnections.push_back(aBrowser.OnNetworkRequestStarted.connect(sigc::mem_fun(*this, &TNetworkLog::Start)));
  FConnections.push_back(aBrowser.OnNetworkResponseArrived.connect(sigc::mem_fun(*this, &TNetworkLog::Respond)));
  FConnections.push_back(aBrowser.OnNetworkRequestFinished.connect(sigc::mem_fun(*this, &TNetworkLog::Finish)));
  FConnections.push_back(aBrowser.OnNavigationCompleted.connect([this](const TCoreWebView2NavigationCompletedEventArgs&) {
    PageLoaded(MonotonicClock ? MonotonicClock() : g_get_monotonic_time());
  }));
  // SetKeepBodies may have been called with no browser attached, when it could only store the
  // choice; the browser hears of it here.
  aBrowser.SetNetworkBodies(FKeepBodies);
}

void TNetworkLog::Detach() {
  for (auto& c : FConnections) c.disconnect();
  FConnections.clear();
  FBrowser = nullptr;
}

void TNetworkLog::SetKeepBodies(bool aKeep) {
  FKeepBodies = aKeep;
  if (FBrowser) FBrowser->SetNetworkBodies(aKeep);
}

TNetworkLogEntryPtr TNetworkLog::Find(std::uint64_t aId) const {
  auto it = FOpen.find(aId);
  return it == FOpen.end() ? nullptr : it->second;
}

void TNetworkLog::Start(const TNetworkRequestStarted& aEvent) {
  // Clearing comes before the row is made, so the navigation's own request becomes number 1, and
  // before the page times are set, which Clear resets.
  if (aEvent.StartsNavigation && !KeepAcrossNavigations) Clear();
  auto entry = std::make_shared<TNetworkLogEntry>();
  entry->Number = FNextNumber++;
  entry->Id = aEvent.Id;
  entry->Method = aEvent.Method;
  entry->Url = aEvent.Url;
  entry->IsMainResource = aEvent.IsMainResource;
  entry->RequestHeaders = aEvent.RequestHeaders;
  entry->WallClockUs = aEvent.WallClockUs;
  entry->StartUs = aEvent.MonotonicUs;
  if (aEvent.StartsNavigation) {
    FPageStartUs = aEvent.MonotonicUs;
    FPageLoadedUs = -1;
  }
  // Makes room for the new row first: with 10000 rows and a cap of 10000, one goes.
  if (FEntries.size() >= FMaxEntries) RemoveFront(FEntries.size() - FMaxEntries + 1);
  FEntries.push_back(entry);
  FOpen[entry->Id] = entry;
  OnAdded.emit(entry);
}

void TNetworkLog::Respond(const TNetworkResponseArrived& aEvent) {
  auto entry = Find(aEvent.Id);
  // An id is unknown when its request began before Attach, or when its row was dropped or cleared;
  // such events are ignored.
  if (!entry) return;
  entry->Status = aEvent.Status;
  entry->StatusText = aEvent.StatusText;
  entry->MimeType = aEvent.MimeType;
  entry->ResponseHeaders = aEvent.Headers;
  entry->ResponseUs = aEvent.MonotonicUs;
  OnChanged.emit(entry);
}

void TNetworkLog::Finish(const TNetworkRequestFinished& aEvent) {
  auto entry = Find(aEvent.Id);
  if (!entry) return;
  FOpen.erase(aEvent.Id);
  entry->Outcome = aEvent.Outcome;
  entry->Message = aEvent.Message;
  entry->RedirectUrl = aEvent.RedirectUrl;
  entry->BodySize = aEvent.BodySize;
  // The event's body is all of it, before any cut for keeping.
  entry->ContentSize = aEvent.ContentSize >= 0 ? aEvent.ContentSize
                       : aEvent.Body          ? static_cast<std::int64_t>(aEvent.Body->size())
                                              : -1;
  entry->EndUs = aEvent.MonotonicUs;
  // A missing body is noted only where one was due: not for redirects, unfinished loads or a
  // content length of 0.
  if (aEvent.Body)
    KeepBody(*entry, aEvent.Body);
  else if (FKeepBodies && aEvent.Outcome == TRequestOutcome::Completed && aEvent.RedirectUrl.empty() &&
           aEvent.ContentSize != 0)
    entry->BodyNote = "body not available from the engine";
  OnChanged.emit(entry);
}

void TNetworkLog::KeepBody(TNetworkLogEntry& aEntry, const std::shared_ptr<const std::string>& aBody) {
  const bool whole = FKeepBodies;
  if (!whole && !aEntry.IsText()) return;
  const std::size_t cap = whole ? BodyCap : PreviewBytes;
  std::size_t size = std::min(aBody->size(), cap);
  // The size after the cut is what counts. With a budget of 1000 and 900 used, 150 bytes are
  // refused, yet a later body of 100 still fits.
  if (FBodyBytes + size > FBodyBudget) {
    aEntry.BodyNote = "body not kept: the log's bodies reached " + std::to_string(FBodyBudget) + " bytes";
    return;
  }
  // The engine's string is shared as it is when it fits, so nothing is copied.
  aEntry.Body = size == aBody->size() ? aBody : std::make_shared<const std::string>(aBody->substr(0, size));
  aEntry.BodyIsPreview = !whole;
  if (whole && size < aBody->size())
    aEntry.BodyNote = "body cut at " + std::to_string(size) + " of " + std::to_string(aBody->size()) + " bytes";
  FBodyBytes += size;
}

void TNetworkLog::Release(const TNetworkLogEntry& aEntry) {
  // The min keeps the unsigned total from wrapping below zero. Leaving FOpen too means that a row
  // dropped in flight gets no late body, which would be counted but never given back.
  if (aEntry.Body) FBodyBytes -= std::min(FBodyBytes, aEntry.Body->size());
  FOpen.erase(aEntry.Id);
}

void TNetworkLog::RemoveFront(std::size_t aCount) {
  aCount = std::min(aCount, FEntries.size());
  if (!aCount) return;
  for (std::size_t i = 0; i < aCount; ++i) {
    Release(*FEntries.front());
    FEntries.pop_front();
  }
  FDropped += aCount;
  OnRemovedFront.emit(aCount);
}

bool TNetworkLog::Contains(const TNetworkLogEntry& aEntry) const {
  // The rows are numbered one after the other from the front.
  if (FEntries.empty() || aEntry.Number < FEntries.front()->Number) return false;
  // With 5 at the front, number 7 is at index 2. The pointer is compared as well, because numbers
  // restart at 1 after Clear and an old row may share one with a new row.
  const std::uint64_t index = aEntry.Number - FEntries.front()->Number;
  return index < FEntries.size() && FEntries[index].get() == &aEntry;
}

void TNetworkLog::Clear() {
  const std::size_t count = FEntries.size();
  FEntries.clear();
  FOpen.clear();
  FBodyBytes = 0;
  FDropped = 0;
  FNextNumber = 1;
  FPageStartUs = FPageLoadedUs = -1;
  if (count) OnRemovedFront.emit(count);
}

void TNetworkLog::PageLoaded(std::int64_t aMonotonicUs) {
  // Needs a known start, and takes the first load at or after it; repeats and earlier times change
  // nothing.
  if (FPageStartUs < 0 || FPageLoadedUs >= 0 || aMonotonicUs < FPageStartUs) return;
  FPageLoadedUs = aMonotonicUs;
  OnPageLoaded.emit();
}

std::optional<double> TNetworkLog::PageLoadMs() const {
  if (FPageStartUs < 0 || FPageLoadedUs < 0) return std::nullopt;
  return (FPageLoadedUs - FPageStartUs) / 1000.0;
}
