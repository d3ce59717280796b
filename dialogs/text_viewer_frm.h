// The read-only text viewer: the captured headers or the process report.
#pragma once
#include <string>
#include <vector>

#include <gtkmm/builder.h>
#include <gtkmm/textview.h>

#include "engine/live_objects.h"
#include "toolkit/tool_window.h"

class TTextViewerFrm : public TToolWindow, public TLiveObjects<TTextViewerFrm> {
 public:
  TTextViewerFrm(BaseObjectType* aObject, const Glib::RefPtr<Gtk::Builder>& aBuilder);
  static TTextViewerFrm* Create();

  void SetCaption(const std::string& aCaption) { set_title(aCaption); }
  // Replaces the whole text; each line ends with a line break.
  void SetLines(const std::vector<std::string>& aLines);
  std::string Text() const;

  Gtk::TextView* Memo1 = nullptr;
};

extern TTextViewerFrm* TextViewerFrm;
