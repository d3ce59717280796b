/*
 * Decides for each download of the view whether it goes, waits or is cancelled. Every navigation
 * is noted as the engine asks about it, and a starting download is matched to the newest one with
 * its address, which tells whether the user or the program was behind it. The others are held
 * under one shared question, whose answer hands them to FAdmit or cancels them and stays in
 * FAnswer until PageLeft. The question and its owner point at each other, so whichever ends the
 * matter first cuts the link before it calls out.
 */
#include "engine/webkit/downloads/download_permission.h"

#include <algorithm>

#include "common/debug_log.h"
#include "engine/wv_browser.h"

class TWebKitDownloadsQuestion final : public TDownloadsQuestion {
 public:
  TWebKitDownloadsQuestion(TDownloadPermission& aOwner, std::string aUri) : FOwner(&aOwner), FUri(std::move(aUri)) {}
  // Let go of unanswered: refused.
  ~TWebKitDownloadsQuestion() override { Answer(false); }
  std::string Uri() const override { return FUri; }
  // Zero once answered or withdrawn, as the owner is let go then.
  std::size_t Count() const override { return FOwner ? FOwner->FHeld.size() : 0; }
  void Answer(bool aAllow) override {
    if (FAnswered) return;
    FAnswered = true;
    // FAnswered is set and the owner taken out before the call, so a second answer, or the
    // destructor's refusal, does nothing. The owner drops its own reference to this question
    // during the call, so no member may be touched after it.
    if (TDownloadPermission* owner = std::exchange(FOwner, nullptr)) owner->Answer(aAllow);
  }
  bool Answered() const override { return FAnswered; }
  void Withdraw() {
    FOwner = nullptr;
    if (FAnswered) return;
    // Marked as answered before the signal, so a handler that still answers has no effect.
    FAnswered = true;
    Withdrawn.emit();
  }

 private:
  TDownloadPermission* FOwner;
  std::string FUri;
  bool FAnswered = false;
};

TDownloadPermission::TDownloadPermission(TWebKitHost& aHost, TAdmit aAdmit)
    : FHost(aHost),
      FAdmit(std::move(aAdmit)),
      FActions(aHost.View()),
      FDecidePolicy(aHost.View(), "decide-policy", G_CALLBACK(OnDecidePolicy), this) {}

TDownloadPermission::~TDownloadPermission() {
  FDecidePolicy.disconnect();
  DropQuestion();
  // The list is moved out and the signals cut before any cancel, so that a "failed" it causes
  // cannot change the list under the loop.
  auto held = std::move(FHeld);
  for (auto& entry : held) {
    entry->DecideDestination.disconnect();
    entry->Failed.disconnect();
    webkit_download_cancel(entry->Download.get());
  }
}

gboolean TDownloadPermission::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* aDecision,
                                             WebKitPolicyDecisionType aType, gpointer aSelf) {
  // Each path returns FALSE, which leaves the decision to the signal's other handlers and the
  // engine.
  if (aType != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* self = static_cast<TDownloadPermission*>(aSelf);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(aDecision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return FALSE;
  // The action count is taken now: by the time the download starts the user may have clicked
  // again, and it must be charged to the action behind its navigation.
  TNavigation navigation{uri, webkit_navigation_action_is_user_gesture(action) != FALSE, self->FActions.Count()};
  // A load that turns into a download ends before the download starts: the
  // program's is known by its navigation, and by the redirects that follow it.
  navigation.Program = std::exchange(self->FProgramLoad, false) ||
                       (webkit_navigation_action_is_redirect(action) && !self->FNavigations.empty() &&
                        self->FNavigations.back().Program);
  // Added only after the redirect test above, which reads the navigation before this one. If the
  // program loads A and A redirects to B, B inherits the mark from A, and a further redirect
  // inherits it from B.
  self->FNavigations.push_back(std::move(navigation));
  if (self->FNavigations.size() > kNavigationsKept) self->FNavigations.pop_front();
  return FALSE;  // only noted
}

bool TDownloadPermission::AskedByUser(WebKitDownload* aDownload) {
  WebKitURIRequest* request = webkit_download_get_request(aDownload);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // Searched from the newest, so an address visited twice is judged by its latest navigation.
  auto it = std::find_if(FNavigations.rbegin(), FNavigations.rend(),
                         [uri](const TNavigation& aNavigation) { return uri && aNavigation.Uri == uri; });
  // No navigation of the page's led to it: the engine's own menu, or the
  // program's.
  if (it == FNavigations.rend() || it->Program) return true;
  // One action pays for one download. If a click raises the count to 7 and a script opens two
  // files from it, both navigations carry 7: the first download sets FUsedAction to 7, the second
  // finds it spent and has to wait.
  if (!it->Gesture || it->Action == 0 || it->Action == FUsedAction) return false;
  FUsedAction = it->Action;
  return true;
}

bool TDownloadPermission::GoesNow(WebKitDownload* aDownload) {
  // The user's own request is tested first, so a clicked download goes even on a page whose
  // downloads were refused.
  if (AskedByUser(aDownload) || FAnswer == TAnswer::Allowed) return true;
  if (FAnswer == TAnswer::Refused) {
    QuilletDebugOutput("A download the page started by itself was refused");
    webkit_download_cancel(aDownload);
    return false;
  }
  Hold(aDownload);
  return false;
}

void TDownloadPermission::Hold(WebKitDownload* aDownload) {
  auto held = std::make_unique<THeld>();
  held->Download = GRef<WebKitDownload>::Ref(aDownload);
  // Answered later: the engine writes nothing until it is told where.
  held->DecideDestination = GSignalConnection(aDownload, "decide-destination", G_CALLBACK(OnHeldDecideDestination), this);
  held->Failed = GSignalConnection(aDownload, "failed", G_CALLBACK(OnHeldFailed), this);
  // Added before the question is raised, so Count() includes this download and a handler that
  // answers at once settles it too.
  FHeld.push_back(std::move(held));
  if (FQuestion) {
    FQuestion->CountChanged.emit();
    return;
  }
  TWVBrowser& browser = FHost.Browser();
  const char* page = webkit_web_view_get_uri(FHost.View());
  FQuestion = std::make_shared<TWebKitDownloadsQuestion>(*this, page ? page : "");
  // Nobody to ask: refused.
  if (browser.OnDownloadsQuestion.empty()) {
    // The refusal also stays in FAnswer, so the page's next downloads are cancelled in GoesNow
    // without coming here.
    auto question = std::move(FQuestion);
    question->Answer(false);
    return;
  }
  auto question = FQuestion;  // the handler may answer at once
  browser.OnDownloadsQuestion.emit(question);
}

gboolean TDownloadPermission::OnHeldDecideDestination(WebKitDownload* aDownload, gchar* aSuggested, gpointer aSelf) {
  auto* self = static_cast<TDownloadPermission*>(aSelf);
  for (auto& held : self->FHeld)
    if (held->Download.get() == aDownload) {
      // Kept apart from the name, since an empty suggestion still means the engine has asked;
      // Answer then passes an empty string, not null.
      held->Decide = true;
      held->Suggested = aSuggested ? aSuggested : "";
    }
  return TRUE;  // the place is set once the user allows it
}

void TDownloadPermission::OnHeldFailed(WebKitDownload* aDownload, GError*, gpointer aSelf) {
  auto* self = static_cast<TDownloadPermission*>(aSelf);
  std::erase_if(self->FHeld, [aDownload](const std::unique_ptr<THeld>& aHeld) { return aHeld->Download.get() == aDownload; });
  // The question stays open even when its last download fails, with a count of 0.
  if (self->FQuestion) self->FQuestion->CountChanged.emit();
}

void TDownloadPermission::Answer(bool aAllow) {
  FAnswer = aAllow ? TAnswer::Allowed : TAnswer::Refused;
  FQuestion.reset();
  auto held = std::move(FHeld);
  for (auto& entry : held) {
    // Our handlers must be gone before FAdmit runs: OnHeldDecideDestination returns TRUE, which
    // would keep "decide-destination" from the handler of the download's new owner.
    entry->DecideDestination.disconnect();
    entry->Failed.disconnect();
    if (aAllow)
      FAdmit(entry->Download.get(), entry->Decide ? entry->Suggested.c_str() : nullptr);
    else
      webkit_download_cancel(entry->Download.get());
  }
}

void TDownloadPermission::DropQuestion() {
  // Withdrawn rather than just released: an unanswered question that is destroyed answers no, and
  // that refusal would be kept in FAnswer for the next page.
  if (auto question = std::move(FQuestion)) question->Withdraw();
}

void TDownloadPermission::PageLeft() {
  // FUsedAction is not reset, so a click already spent on the old page cannot let a download go on
  // the new one.
  FAnswer = TAnswer::None;
  FNavigations.clear();
  DropQuestion();
  auto held = std::move(FHeld);
  for (auto& entry : held) {
    entry->DecideDestination.disconnect();
    entry->Failed.disconnect();
    webkit_download_cancel(entry->Download.get());
  }
}
