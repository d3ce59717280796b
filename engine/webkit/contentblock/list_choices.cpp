/*
 * Puts changes to the list choices into effect through the settings, the copies in the profile and
 * Rebuild. Adding and updating share one path: Fetch gets the text, Accept has it checked and
 * writes digest and copy, and only then does a new source enter the settings. A failed fetch or
 * check therefore leaves settings and files as they were. Both asynchronous steps hold FAlive and
 * test it before touching the object.
 */
#include "engine/webkit/contentblock/content_blocking.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>

#include "common/debug_log.h"
#include "contentblock/filter_translation.h"
#include "engine/webkit/browser/engine_loader.h"
#include "engine/webkit/contentblock/list_reading.h"

// The lists the user turns on and off, adds, updates and removes: an added
// list is fetched or read, checked on a worker thread, and copied into the
// profile before the rules are made again.

using namespace contentblock_lists;

struct TWebKitContentBlocking::TFetched {
  std::string Text;
};

bool TWebKitContentBlocking::SetListOn(const std::string& aSource, bool aOn) {
  if (FOverride) return false;
  const auto sources = Sources();
  if (std::find(sources.begin(), sources.end(), aSource) == sources.end()) return false;
  if (FSettings.ListOn(aSource, true) == aOn) return true;
  FSettings.SetListOn(aSource, aOn);
  FProblem.clear();
  // The rules are rebuilt even when Keep reports failure; the return value only passes that on.
  const bool kept = Keep();
  Rebuild();
  return kept;
}

// True means only that the attempt was made: later failures are reported through Fail, and even a
// local file that Fetch cannot read still gives true.
bool TWebKitContentBlocking::AddList(const std::string& aSource) {
  if (FOverride || aSource.empty() || FCopies.empty()) return false;
  const auto sources = Sources();
  if (std::find(sources.begin(), sources.end(), aSource) != sources.end()) {
    Fail("The list is there already: " + aSource);
    return false;
  }
  if (!IsAddress(aSource) && !g_path_is_absolute(aSource.c_str())) {
    Fail("Not a file or an http(s) address: " + aSource);
    return false;
  }
  FProblem.clear();
  Fetch(aSource, true);
  return true;
}

bool TWebKitContentBlocking::UpdateList(const std::string& aSource) {
  if (!IsAddress(aSource)) return false;
  // The bound is exclusive: with NextUpdateAt at 1000, a call at 999 is refused and one at 1000
  // fetches.
  for (const auto& state : Lists())
    if (state.Source == aSource && state.NextUpdateAt > Now()) {
      g_autoptr(GDateTime) until = g_date_time_new_from_unix_local(state.NextUpdateAt);
      g_autofree gchar* text = g_date_time_format(until, "%Y-%m-%d %H:%M");
      Fail("The list asks not to be fetched again before " + std::string(text) + ": " + aSource);
      return false;
    }
  FProblem.clear();
  Fetch(aSource, false);
  return true;
}

bool TWebKitContentBlocking::RemoveList(const std::string& aSource) {
  const auto& added = FSettings.AddedLists();
  if (FOverride || std::find(added.begin(), added.end(), aSource) == added.end()) return false;
  FSettings.RemoveList(aSource);
  FStates.erase(aSource);
  if (!FCopies.empty()) {
    g_unlink(CopyOf(aSource).c_str());
    g_unlink(SumOf(aSource).c_str());
  }
  const bool kept = Keep();
  Rebuild();
  return kept;
}

void TWebKitContentBlocking::Fetch(const std::string& aSource, bool aAdding) {
  auto fetched = std::make_shared<TFetched>();
  if (!IsAddress(aSource)) {
    std::string problem;
    fetched->Text = ReadText(aSource, &problem);
    if (!problem.empty()) return Fail("The list could not be read: " + problem);
    return Accept(aSource, aAdding, fetched);
  }
  // Made for the first address and reused. The timeout is 60 seconds for a socket operation, not
  // for the whole download.
  if (!FSoup) FSoup = GRef<SoupSession>::Adopt(soup_session_new_with_options("timeout", 60, nullptr));
  SoupMessage* message = soup_message_new("GET", aSource.c_str());
  if (!message) return Fail("Not a usable address: " + aSource);
  // Owns what the callback needs after Fetch has returned. Message is kept because the finish call
  // yields only the body, while the status is read from the message.
  struct TCall {
    TWebKitContentBlocking* Self;
    std::shared_ptr<bool> Alive;
    std::string Source;
    bool Adding;
    SoupMessage* Message;
  };
  auto* call = new TCall{this, FAlive, aSource, aAdding, message};
  soup_session_send_and_read_async(
      FSoup.get(), message, G_PRIORITY_DEFAULT, FCancellable.get(),
      [](GObject* aSession, GAsyncResult* aResult, gpointer aCall) {
        std::unique_ptr<TCall> call(static_cast<TCall*>(aCall));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GBytes) body = soup_session_send_and_read_finish(SOUP_SESSION(aSession), aResult, &error);
        const guint status = soup_message_get_status(call->Message);
        g_object_unref(call->Message);
        // The callback also runs after a cancel, so call and message are released on every path,
        // and Self is used only past this test.
        if (!*call->Alive) return;
        // An error page has a body but no GError: a 404 is reported as "HTTP status 404", a failed
        // connection by its error message.
        if (!body || status < 200 || status >= 300) {
          return call->Self->Fail("The list could not be fetched from " + call->Source + ": " +
                                  (error ? std::string(error->message) : "HTTP status " + std::to_string(status)) +
                                  "; the rules in use are kept.");
        }
        auto fetched = std::make_shared<TFetched>();
        gsize length = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(body, &length));
        fetched->Text.assign(data ? data : "", length);
        call->Self->Accept(call->Source, call->Adding, fetched);
      },
      call);
}

void TWebKitContentBlocking::Accept(const std::string& aSource, bool aAdding, std::shared_ptr<TFetched> aFetched) {
  auto check = std::make_shared<TCheck>();
  check->Text = std::move(aFetched->Text);
  // The worker gets check as a bare pointer; the copy captured here keeps it alive until this
  // callback is done.
  OnWorker<TCheck>(check, Check, [this, alive = FAlive, aSource, aAdding, check] {
    if (!*alive) return;
    if (!check->Translation.LooksLikeFilterList)
      return Fail("\"" + aSource + "\" is not a filter list; the rules in use are kept.");
    g_mkdir_with_parents(FCopies.c_str(), 0700);
    g_autoptr(GError) error = nullptr;
    // The digest first: a copy without its own digest is never taken for
    // a damaged one, whichever write a crash or a full disk stops.
    const std::string sum = Sha256Of(check->Text);
    if (!g_file_set_contents(SumOf(aSource).c_str(), sum.data(), sum.size(), &error) ||
        !g_file_set_contents(CopyOf(aSource).c_str(), check->Text.data(), check->Text.size(), &error)) {
      // If only the copy's write failed, an older copy may stand beside the new digest. ReadLists
      // would call that pair damaged, but takes a copy without a digest as it is.
      g_unlink(SumOf(aSource).c_str());
      return Fail("The list could not be kept in the profile: " + std::string(error->message));
    }
    // An update skips this, its source being known already.
    if (aAdding) {
      FSettings.AddList(aSource);
      Keep();
    }
    FStates[aSource].Problem.clear();
    Rebuild();
  });
}
