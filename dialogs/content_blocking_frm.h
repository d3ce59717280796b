// The "Content blocking" window: each filter list with its switch, where it
// comes from, when it was read, the rules it gave and the lines left out by
// reason; the sites blocking is off for; "Allow on this site" for the page
// shown (and its undo); and the requests blocked on that page. Its content
// is made in code, since it follows the lists. Changes go to the engine's
// content blocking at once, which keeps them in the profile.
#pragma once
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "engine/content_blocking.h"
#include "engine/wv_browser.h"
#include "toolkit/services.h"
#include "toolkit/tool_window.h"

class TContentBlockingFrm : public TToolWindow {
 public:
  TContentBlockingFrm(TWVBrowser& aBrowser, TContentBlocking& aBlocking, TToolkitServices& aServices,
                      TOpenDialog& aOpenDialog);

  // Reads the state again; the window shows it.
  void Refresh();

  // What the window shows, as text: one entry per list (its lines joined
  // by "\n"), the allowed sites, the site offer's caption (empty when the
  // page has no host), the blocked count's line and the message line.
  std::vector<std::string> ListTexts() const { return FListTexts; }
  std::vector<std::string> AllowedSites() const { return FSites; }
  std::string SiteCaption() const;
  std::string BlockedText() const { return FBlocked.get_text(); }
  std::string Message() const { return FMessage.get_text(); }
  bool ListOn(std::size_t aIndex) const;
  // Whether the list offers Remove: added lists do; a packaged one is only
  // turned off.
  bool OffersRemove(std::size_t aIndex) const { return aIndex < FRemovable.size() && FRemovable[aIndex]; }

  // As the controls do.
  void SetListOn(std::size_t aIndex, bool aOn);
  void SiteClick();
  void RemoveSiteClick(const std::string& aHost);
  void AddFileClick();
  void AddAddressClick(const std::string& aAddress);
  void UpdateListClick(std::size_t aIndex);
  void RemoveListClick(std::size_t aIndex);

 protected:
  void BeforeShow() override { Refresh(); }

 private:
  void Build();
  void ShowLists();
  void ShowSites();
  void ShowPage();
  std::string PageHost() const;

  TWVBrowser& FBrowser;
  TContentBlocking& FBlocking;
  TToolkitServices& FServices;
  TOpenDialog& FOpenDialog;
  std::vector<TFilterListState> FLists;
  std::vector<std::string> FListTexts;
  std::vector<std::string> FSites;
  std::vector<Gtk::CheckButton*> FSwitches;
  std::vector<bool> FRemovable;
  bool FShowing = false;  // switches set by Refresh call nobody

  Gtk::Box FRoot{Gtk::Orientation::VERTICAL};
  Gtk::Label FMessage;
  Gtk::ScrolledWindow FScroll;
  Gtk::Box FContent{Gtk::Orientation::VERTICAL};
  Gtk::Box FListBox{Gtk::Orientation::VERTICAL};
  Gtk::Box FAddRow{Gtk::Orientation::HORIZONTAL};
  Gtk::Button FAddFile{"Add list from file..."};
  Gtk::Entry FAddress;
  Gtk::Button FAddAddress{"Add address"};
  Gtk::Box FSiteBox{Gtk::Orientation::VERTICAL};
  Gtk::Box FPageRow{Gtk::Orientation::HORIZONTAL};
  Gtk::Label FPageHost;
  Gtk::Button FSite;
  Gtk::Label FBlocked;
  Gtk::Button FClose{"Close"};
};
