#include "engine/webkit/page/script_dialogs.h"

#include "common/debug_log.h"
#include "engine/wv_browser.h"

namespace {

struct TDialogUnref {
  void operator()(WebKitScriptDialog* aDialog) const { webkit_script_dialog_unref(aDialog); }
};
using TDialogRef = std::unique_ptr<WebKitScriptDialog, TDialogUnref>;

// What Cancel leaves: confirm() false, prompt() null, alert() just returns.
void AnswerCancel(WebKitScriptDialog* aDialog) {
  if (webkit_script_dialog_get_dialog_type(aDialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(aDialog, FALSE);
}

}  // namespace

class TWebKitDialogQuestion final : public TScriptDialogQuestion {
 public:
  TWebKitDialogQuestion(TWebKitScriptDialogs& aOwner, WebKitScriptDialog* aDialog, std::string aUri, bool aOffersStop)
      : FOwner(&aOwner), FDialog(webkit_script_dialog_ref(aDialog)), FUri(std::move(aUri)), FOffersStop(aOffersStop) {}
  // Let go of unanswered: Cancel.
  ~TWebKitDialogQuestion() override { Close(false, {}); }

  TScriptDialogKind Kind() const override {
    switch (webkit_script_dialog_get_dialog_type(FDialog.get())) {
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        return TScriptDialogKind::Confirm;
      case WEBKIT_SCRIPT_DIALOG_PROMPT:
        return TScriptDialogKind::Prompt;
      default:
        return TScriptDialogKind::Alert;
    }
  }
  std::string Uri() const override { return FUri; }
  std::string Message() const override {
    const char* message = webkit_script_dialog_get_message(FDialog.get());
    return message ? message : "";
  }
  std::string DefaultText() const override {
    if (Kind() != TScriptDialogKind::Prompt) return {};
    const char* text = webkit_script_dialog_prompt_get_default_text(FDialog.get());
    return text ? text : "";
  }
  bool OffersToStopDialogs() const override { return FOffersStop; }
  void Answer(bool aOk, const std::string& aText, bool aStopDialogs) override {
    if (!FDialog) return;
    if (aStopDialogs && FOwner) FOwner->StopDialogs();
    Close(aOk, aText);
  }
  bool Answered() const override { return !FDialog; }

  // The page is being left: Cancel, and the window takes its dialog down.
  void Withdraw() {
    if (!FDialog) return;
    Close(false, {});
    Withdrawn.emit();
  }
  void Detach() { FOwner = nullptr; }

 private:
  void Close(bool aOk, const std::string& aText) {
    if (!FDialog) return;
    TDialogRef dialog = std::move(FDialog);
    if (!aOk) {
      AnswerCancel(dialog.get());
    } else if (Kind(dialog.get()) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
      webkit_script_dialog_confirm_set_confirmed(dialog.get(), TRUE);
    } else if (Kind(dialog.get()) == WEBKIT_SCRIPT_DIALOG_PROMPT) {
      webkit_script_dialog_prompt_set_text(dialog.get(), aText.c_str());
    }
    webkit_script_dialog_close(dialog.get());
  }
  static WebKitScriptDialogType Kind(WebKitScriptDialog* aDialog) { return webkit_script_dialog_get_dialog_type(aDialog); }

  TWebKitScriptDialogs* FOwner;
  TDialogRef FDialog;
  std::string FUri;
  bool FOffersStop;
};

TWebKitScriptDialogs::TWebKitScriptDialogs(TWebKitHost& aHost) : FHost(aHost) {
  FSignals.emplace_back(aHost.View(), "script-dialog", G_CALLBACK(OnScriptDialog), this);
}

TWebKitScriptDialogs::~TWebKitScriptDialogs() {
  FLeaveWait.Clear();
  FSignals.clear();
  if (auto open = FOpen.lock()) {
    open->Detach();
    open->Withdraw();
  }
}

gboolean TWebKitScriptDialogs::OnScriptDialog(WebKitWebView* aView, WebKitScriptDialog* aDialog, gpointer aSelf) {
  auto* self = static_cast<TWebKitScriptDialogs*>(aSelf);
  // The question before leaving a page stays the engine's own.
  if (webkit_script_dialog_get_dialog_type(aDialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
  if (self->FStopped) {
    AnswerCancel(aDialog);
    return TRUE;  // closed as the handler returns
  }
  TWVBrowser& browser = self->FHost.Browser();
  // No window to show it: the engine's own dialog.
  if (browser.OnScriptDialogOpening.empty()) return FALSE;
  ++self->FShown;
  const char* uri = webkit_web_view_get_uri(aView);
  auto question = std::make_shared<TWebKitDialogQuestion>(*self, aDialog, uri ? uri : "", self->FShown >= 2);
  self->FOpen = question;
  browser.OnScriptDialogOpening.emit(question);
  return TRUE;
}

void TWebKitScriptDialogs::UserLoadAsked() {
  // A page that showed no dialog holds no load up.
  if (FShown == 0 && !FOpen.lock()) return;
  FStopped = true;
  if (auto open = FOpen.lock()) open->Withdraw();
  // Its script may go on without dialogs and keep its process from taking
  // the load.
  FLeaving = true;
  FLeaveWait.Clear();
  FLeaveWait.Post([this] { EndStuckPage(); }, kStuckPageWaitMs);
}

void TWebKitScriptDialogs::MainLoadStarted() {
  FLeaving = false;
  FLeaveWait.Clear();
}

void TWebKitScriptDialogs::MainLoadCommitted() {
  FShown = 0;
  FStopped = false;
}

void TWebKitScriptDialogs::EndStuckPage() {
  if (!FLeaving) return;
  FLeaving = false;
  // The address the user asked for, which the engine shows while it waits.
  const char* asked = webkit_web_view_get_uri(FHost.View());
  const std::string uri = asked ? asked : "";
  QuilletDebugOutput("The page's script kept the asked load from starting; its process is ended: " + uri);
  FShown = 0;
  FStopped = false;
  FAskedUri = uri;
  FEndingProcess = true;
  webkit_web_view_terminate_web_process(FHost.View());
}

bool TWebKitScriptDialogs::EndedWebProcess() {
  if (!FEndingProcess) return false;
  FEndingProcess = false;
  // From the main loop, once the engine is done telling of the ended process.
  FLeaveWait.Post([this] {
    const std::string uri = std::move(FAskedUri);
    if (!uri.empty()) FHost.Browser().Navigate(uri);
  });
  return true;
}
