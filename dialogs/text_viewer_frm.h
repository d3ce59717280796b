// The read-only text viewer: the captured headers or the process report.
#pragma once
#include <string>
#include <vector>

#include <gtkmm/builder.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include "engine/live_objects.h"

class TTextViewerFrm : public Gtk::Window, public TLiveObjects<TTextViewerFrm> {
 public:
  TTextViewerFrm(BaseObjectType* aObject, const Glib::RefPtr<Gtk::Builder>& aBuilder);
  static TTextViewerFrm* Create();

  void SetCaption(const std::string& aCaption) { set_title(aCaption); }
  // Replaces the whole text; each line ends with a line break.
  void SetLines(const std::vector<std::string>& aLines);
  std::string Text() const;
  // Non-modal; brings an open viewer to the front.
  void ShowAndRaise();

  Gtk::TextView* Memo1 = nullptr;
};

extern TTextViewerFrm* TextViewerFrm;
