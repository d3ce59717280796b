/*
 * Builds the text viewer window from its UI resource and passes text to and from the buffer of
 * Memo1.
 */
#include "dialogs/text_viewer_frm.h"

TTextViewerFrm* TextViewerFrm = nullptr;

TTextViewerFrm::TTextViewerFrm(BaseObjectType* aObject, const Glib::RefPtr<Gtk::Builder>& aBuilder)
    : TToolWindow(aObject) {
  Memo1 = aBuilder->get_widget<Gtk::TextView>("Memo1");
}

TTextViewerFrm* TTextViewerFrm::Create() {
  auto builder = Gtk::Builder::create_from_resource("/io/github/quillet/text_viewer_frm.ui");
  return Gtk::Builder::get_widget_derived<TTextViewerFrm>(builder, "TextViewerFrm");
}

void TTextViewerFrm::SetLines(const std::vector<std::string>& aLines) {
  // Gathered first, so that the buffer is replaced in one step; an empty aLines leaves the viewer
  // blank.
  std::string text;
  for (const auto& line : aLines) {
    text += line;
    text += '\n';
  }
  Memo1->get_buffer()->set_text(text);
}

std::string TTextViewerFrm::Text() const { return Memo1->get_buffer()->get_text(); }
