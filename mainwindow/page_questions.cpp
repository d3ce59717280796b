/*
 * Puts the browser's questions, script dialogs and permission to download, into dialogs over the
 * owner window. Each handler fills a layout, wraps the question in an answer function and passes
 * the dialog to Show, which keeps it in FOpen. A dialog's OnDone signal leads to Free, which
 * destroys it. The answer function shares ownership of its question, so the question stays alive
 * while its dialog does.
 */
#include "mainwindow/page_questions.h"

#include <algorithm>

#include <glib.h>
#include <sigc++/adaptors/track_obj.h>

#include "dialogs/page_question_frm.h"

namespace {

std::string HostOf(const std::string& aUri) {
  g_autoptr(GUri) uri = aUri.empty() ? nullptr : g_uri_parse(aUri.c_str(), G_URI_FLAGS_NONE, nullptr);
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  if (!host || !*host) return "This page";
  const int port = g_uri_get_port(uri);
  return port > 0 ? std::string(host) + ":" + std::to_string(port) : std::string(host);
}

}  // namespace

TPageQuestions::TPageQuestions(Gtk::Window& aOwner, TWVBrowser& aBrowser) : FOwner(aOwner) {
  aBrowser.OnScriptDialogOpening.connect(sigc::mem_fun(*this, &TPageQuestions::ScriptDialog));
  aBrowser.OnDownloadsQuestion.connect(sigc::mem_fun(*this, &TPageQuestions::Downloads));
}

TPageQuestions::~TPageQuestions() {
  // Each dialog's answer function holds its question: freeing them answers
  // those still open no.
  FOpen.clear();
}

std::string TPageQuestions::DownloadsText(std::size_t aCount) {
  return aCount == 1 ? "This page wants to download 1 file" :
                       "This page wants to download " + std::to_string(aCount) + " files";
}

void TPageQuestions::ScriptDialog(std::shared_ptr<TScriptDialogQuestion> aQuestion) {
  TPageQuestionFrm::TLayout layout;
  layout.Title = HostOf(aQuestion->Uri()) + " says";
  layout.Message = aQuestion->Message();
  layout.WithEntry = aQuestion->Kind() == TScriptDialogKind::Prompt;
  layout.EntryText = aQuestion->DefaultText();
  layout.WithCancel = aQuestion->Kind() != TScriptDialogKind::Alert;
  if (aQuestion->OffersToStopDialogs()) layout.StopText = StopDialogsText;
  TPageQuestionFrm* frm = Show(std::make_unique<TPageQuestionFrm>(
      FOwner, layout, [aQuestion](bool aOk, const std::string& aText, bool aStop) {
        aQuestion->Answer(aOk, aText, aStop);
      }));
  aQuestion->Withdrawn.connect(sigc::mem_fun(*frm, &TPageQuestionFrm::Withdraw));
}

void TPageQuestions::Downloads(std::shared_ptr<TDownloadsQuestion> aQuestion) {
  TPageQuestionFrm::TLayout layout;
  layout.Title = HostOf(aQuestion->Uri()) + " wants to download files";
  layout.Message = DownloadsText(aQuestion->Count());
  layout.OkCaption = "_Allow";
  layout.CancelCaption = "_Block";
  TPageQuestionFrm* frm = Show(std::make_unique<TPageQuestionFrm>(
      FOwner, layout, [aQuestion](bool aOk, const std::string&, bool) { aQuestion->Answer(aOk); }));
  // A raw pointer on purpose: this slot is stored in the question's own signal, so capturing the
  // shared_ptr would make the question own itself and never be freed. track_obj drops the slot
  // when the dialog goes, since frm is a bare pointer too.
  TDownloadsQuestion* question = aQuestion.get();
  aQuestion->CountChanged.connect(
      sigc::track_obj([frm, question] { frm->SetMessage(DownloadsText(question->Count())); }, *frm));
  aQuestion->Withdrawn.connect(sigc::mem_fun(*frm, &TPageQuestionFrm::Withdraw));
}

// FOpen becomes the owner before the dialog is presented. The returned pointer is for connecting
// further signals and is valid until Free erases the entry.
TPageQuestionFrm* TPageQuestions::Show(std::unique_ptr<TPageQuestionFrm> aFrm) {
  TPageQuestionFrm* frm = aFrm.get();
  frm->OnDone.connect(sigc::mem_fun(*this, &TPageQuestions::Free));
  FOpen.push_back(std::move(aFrm));
  frm->present();
  return frm;
}

void TPageQuestions::Free(TPageQuestionFrm* aFrm) {
  std::erase_if(FOpen, [aFrm](const std::unique_ptr<TPageQuestionFrm>& aOpen) { return aOpen.get() == aFrm; });
}
