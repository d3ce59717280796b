/*
 * Shows messages, file choosers and input boxes as modal GTK windows. Each call returns at once
 * and the answer comes later through a callback, so whatever a callback captures must still exist
 * when the user answers. The dialogs stay above FParent when it is set. No caller owns a dialog:
 * message and input boxes delete themselves from the main loop after the answer, and the file
 * chooser is held by its own response handler.
 */
#include "toolkit/gtk_services.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/shortcutcontroller.h>

#include "common/debug_log.h"
#include "toolkit/tool_window.h"

void TGtkServices::OutputDebugString(const std::string& aLine) { QuilletDebugOutput(aLine); }

void TGtkServices::ShowMessage(const std::string& aText, std::function<void()> aDone) {
  // The first false turns markup off, so characters such as < and & in aText are shown as they
  // are; the last argument makes the box modal.
  auto* dialog = new Gtk::MessageDialog(aText, false, Gtk::MessageType::INFO, Gtk::ButtonsType::OK, true);
  dialog->set_title("Quillet");
  if (FParent) dialog->set_transient_for(*FParent);
  // The response code is ignored: closing the box in another way counts as OK.
  dialog->signal_response().connect([dialog, aDone = std::move(aDone)](int) {
    // Hidden before aDone runs, so a dialog opened by aDone does not appear together with this
    // one.
    dialog->hide();
    if (aDone) aDone();
    // Deleted from the main loop: the response signal is still running.
    Glib::signal_idle().connect_once([dialog] { delete dialog; });
  });
  dialog->show();
}

void TGtkServices::RunFileDialog(const TFileDialogRequest& aRequest,
                                 std::function<void(std::optional<TFileDialogAnswer>)> aDone) {
  auto dialog = Gtk::FileChooserNative::create(aRequest.Save ? "Save As" : "Open",
                                               aRequest.Save ? Gtk::FileChooser::Action::SAVE
                                                             : Gtk::FileChooser::Action::OPEN,
                                               aRequest.Save ? "_Save" : "_Open", "_Cancel");
  if (FParent) dialog->set_transient_for(*FParent);
  dialog->set_modal(true);
  // Kept in the order of the request, so that the filter chosen at the end can be turned back into
  // its index.
  std::vector<Glib::RefPtr<Gtk::FileFilter>> filters;
  for (const auto& f : aRequest.Filters) {
    auto filter = Gtk::FileFilter::create();
    filter->set_name(f.Description);
    std::string patterns = f.Pattern;
    std::size_t start = 0;
    // Splits a pattern such as "*.htm;*.html" into two. After a trailing semicolon start equals
    // the size, which substr still allows; the empty piece is skipped.
    while (start <= patterns.size()) {
      auto semi = patterns.find(';', start);
      std::string p = patterns.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
      if (!p.empty()) filter->add_pattern(p);
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
    dialog->add_filter(filter);
    filters.push_back(filter);
  }
  // The index counts from 1, so 2 selects filters[1]. An index out of range leaves the choice to
  // the chooser.
  if (aRequest.FilterIndex >= 1 && aRequest.FilterIndex <= static_cast<int>(filters.size()))
    dialog->set_filter(filters[aRequest.FilterIndex - 1]);
  if (!aRequest.FileName.empty()) {
    // For saving, folder and name are set separately, because the file need not exist yet. For
    // opening, the file itself is selected. A name without a full path is used only for saving.
    if (g_path_is_absolute(aRequest.FileName.c_str())) {
      auto file = Gio::File::create_for_path(aRequest.FileName);
      if (aRequest.Save) {
        if (auto parent = file->get_parent()) dialog->set_current_folder(parent);
        dialog->set_current_name(file->get_basename());
      } else {
        dialog->set_file(file);
      }
    } else if (aRequest.Save) {
      dialog->set_current_name(aRequest.FileName);
    }
  }
  // The captured reference keeps the chooser alive after this function returns, while it waits for
  // the user.
  dialog->signal_response().connect([dialog, filters, aDone = std::move(aDone)](int response) {
    std::optional<TFileDialogAnswer> answer;
    if (response == static_cast<int>(Gtk::ResponseType::ACCEPT)) {
      if (auto file = dialog->get_file()) {
        TFileDialogAnswer a;
        a.FileName = file->get_path();
        // Stays 1 when the chooser reports none of our filters.
        a.FilterIndex = 1;
        auto chosen = dialog->get_filter();
        for (std::size_t i = 0; i < filters.size(); ++i)
          if (chosen == filters[i]) a.FilterIndex = static_cast<int>(i) + 1;
        answer = a;
      }
    }
    dialog->hide();
    // Runs for every outcome, with nullopt unless a file was accepted. It is not checked for being
    // empty, so callers must pass a real function.
    aDone(answer);
  });
  dialog->show();
}

namespace {

// The toolkit's input box: caption, prompt, an edit with a default text, OK
// and Cancel. It frees itself once answered.
class TInputBox : public Gtk::Window {
 public:
  TInputBox(const std::string& aCaption, const std::string& aPrompt, const std::string& aDefault,
            std::function<void(std::optional<std::string>)> aDone)
      : FDone(std::move(aDone)) {
    set_title(aCaption);
    set_modal(true);
    set_resizable(false);
    set_default_size(400, -1);
    FBox.set_margin(12);
    FBox.set_spacing(8);
    FPrompt.set_text(aPrompt);
    FPrompt.set_xalign(0);
    FEdit.set_text(aDefault);
    // Lets a screen reader announce the prompt as the name of the edit. The nullptr ends the list
    // of labels and the -1 the list of relations.
    gtk_accessible_update_relation(GTK_ACCESSIBLE(FEdit.gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                   FPrompt.gobj(), nullptr, -1);
    FButtons.set_spacing(8);
    FButtons.set_halign(Gtk::Align::END);
    FOk.set_label("OK");
    FCancel.set_label("Cancel");
    FButtons.append(FOk);
    FButtons.append(FCancel);
    FBox.append(FPrompt);
    FBox.append(FEdit);
    FBox.append(FButtons);
    set_child(FBox);
    // Enter in the edit is OK; Esc is Cancel, through the close request.
    set_default_widget(FOk);
    FEdit.set_activates_default(true);
    CloseOnEscape(*this);
    FOk.signal_clicked().connect([this] { Finish(std::string(FEdit.get_text())); });
    FCancel.signal_clicked().connect([this] { Finish(std::nullopt); });
    // Connected before the default handler; returning true keeps GTK from closing the window
    // itself, since Finish hides and deletes it.
    signal_close_request().connect(
        [this] {
          Finish(std::nullopt);
          return true;
        },
        false);
  }

 private:
  // Every way out ends here. Deletion waits for the main loop because a signal of this window or
  // its button is still running; until then FFinished ignores a second answer, so FDone runs only
  // once.
  void Finish(std::optional<std::string> aAnswer) {
    if (FFinished) return;
    FFinished = true;
    hide();
    FDone(std::move(aAnswer));
    Glib::signal_idle().connect_once([this] { delete this; });
  }
  std::function<void(std::optional<std::string>)> FDone;
  bool FFinished = false;
  Gtk::Box FBox{Gtk::Orientation::VERTICAL};
  Gtk::Label FPrompt;
  Gtk::Entry FEdit;
  Gtk::Box FButtons{Gtk::Orientation::HORIZONTAL};
  Gtk::Button FOk;
  Gtk::Button FCancel;
};

}  // namespace

void TGtkServices::InputQuery(const std::string& aCaption, const std::string& aPrompt, const std::string& aDefault,
                              std::function<void(std::optional<std::string>)> aDone) {
  // Not deleted here: the box frees itself in Finish.
  auto* box = new TInputBox(aCaption, aPrompt, aDefault, std::move(aDone));
  if (FParent) box->set_transient_for(*FParent);
  box->show();
}
