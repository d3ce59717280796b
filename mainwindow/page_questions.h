// The questions a window's page asks (engine/page_questions.h): each gets a
// dialog of its own over the window, freed once answered or taken back.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/window.h>
#include <sigc++/trackable.h>

#include "engine/wv_browser.h"

class TPageQuestionFrm;

class TPageQuestions : public sigc::trackable {
 public:
  TPageQuestions(Gtk::Window& aOwner, TWVBrowser& aBrowser);
  ~TPageQuestions();
  TPageQuestions(const TPageQuestions&) = delete;
  TPageQuestions& operator=(const TPageQuestions&) = delete;

  static std::string DownloadsText(std::size_t aCount);
  static constexpr const char* StopDialogsText = "_Don't allow this page to show more dialogs";

 private:
  void ScriptDialog(std::shared_ptr<TScriptDialogQuestion> aQuestion);
  void Downloads(std::shared_ptr<TDownloadsQuestion> aQuestion);
  TPageQuestionFrm* Show(std::unique_ptr<TPageQuestionFrm> aFrm);
  void Free(TPageQuestionFrm* aFrm);

  Gtk::Window& FOwner;
  std::vector<std::unique_ptr<TPageQuestionFrm>> FOpen;
};
