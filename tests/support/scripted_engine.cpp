/*
 * Logs the commands given to the scripted browser and looks up their results, and answers dialogs
 * from the queues the test filled.
 */
#include "tests/support/scripted_engine.h"

#include <algorithm>

bool TScriptedBrowser::Called(const std::string& aCall) const {
  return std::find(Calls.begin(), Calls.end(), aCall) != Calls.end();
}

// The full text is logged, but the result is found under aName: "Navigate:about:blank" is looked
// up as "Navigate".
bool TScriptedBrowser::Record(const std::string& aCall, const std::string& aName) {
  Calls.push_back(aCall);
  auto it = Results.find(aName.empty() ? aCall : aName);
  return it == Results.end() ? true : it->second;
}

void TScriptedServices::RunFileDialog(const TFileDialogRequest& aRequest,
                                      std::function<void(std::optional<TFileDialogAnswer>)> aDone) {
  FileDialogs.push_back(aRequest);
  if (FileAnswers.empty()) {
    PendingFileDialog = std::move(aDone);
    return;
  }
  auto answer = FileAnswers.front();
  // Popped before the callback runs, so a dialog opened from inside it gets the next answer.
  FileAnswers.pop_front();
  aDone(answer);
}

void TScriptedServices::InputQuery(const std::string& aCaption, const std::string& aPrompt,
                                   const std::string& aDefault,
                                   std::function<void(std::optional<std::string>)> aDone) {
  InputQueries.emplace_back(aCaption, aPrompt);
  InputDefaults.push_back(aDefault);
  if (InputAnswers.empty()) {
    PendingInput = std::move(aDone);
    return;
  }
  auto answer = InputAnswers.front();
  InputAnswers.pop_front();
  aDone(answer);
}
