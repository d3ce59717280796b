// The toolkit services on GTK 4: modal message box, file chooser, input box,
// and debug output through GLib's structured log (domain "Quillet").
#pragma once
#include <gtkmm/window.h>

#include "toolkit/services.h"

class TGtkServices final : public TToolkitServices {
 public:
  TGtkServices() = default;
  // Dialogs are modal to this window when it is set.
  void SetParentWindow(Gtk::Window* aParent) { FParent = aParent; }
  void ShowMessage(const std::string& aText, std::function<void()> aDone = {}) override;
  void RunFileDialog(const TFileDialogRequest& aRequest,
                     std::function<void(std::optional<TFileDialogAnswer>)> aDone) override;
  void InputQuery(const std::string& aCaption, const std::string& aPrompt, const std::string& aDefault,
                  std::function<void(std::optional<std::string>)> aDone) override;
  void OutputDebugString(const std::string& aLine) override;

 private:
  Gtk::Window* FParent = nullptr;
};
