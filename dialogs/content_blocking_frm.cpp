/*
 * Fills and runs a window over a TContentBlocking: filter lists with switches, hosts where
 * blocking is off, and the offer for the page in the browser. User actions go to FBlocking, then
 * Refresh rebuilds the rows from its state rather than patching them. OnChanged leads to the same
 * Refresh while the window is visible, and a source change redoes only the page part. FLists,
 * FListTexts, FSwitches and FRemovable are refilled together by ShowLists and share one index,
 * which the row handlers capture and pass back to the click methods.
 */
#include "dialogs/content_blocking_frm.h"

#include <glib.h>

#include "common/address.h"

namespace {

// Gives local time to the minute, for example "1970-01-01 00:00" for 0 where the zone is UTC. GLib
// returns null for a time it cannot represent, and the text is then empty.
std::string DateText(std::int64_t aSeconds) {
  g_autoptr(GDateTime) time = g_date_time_new_from_unix_local(aSeconds);
  g_autofree gchar* text = time ? g_date_time_format(time, "%Y-%m-%d %H:%M") : nullptr;
  return text ? text : "";
}

// The order matters to ShowLists, which takes the first line as the switch label and the rest as
// details. The title, "From:" and "Read:" lines are pushed in every case, so the rest is not
// empty.
std::vector<std::string> Describe(const TFilterListState& aList) {
  std::vector<std::string> lines;
  lines.push_back(aList.Title.empty() ? aList.Source : aList.Title);
  lines.push_back("From: " + aList.Source);
  lines.push_back(aList.ReadAt ? "Read: " + DateText(aList.ReadAt) : "Read: not yet");
  if (aList.FromAddress && aList.NextUpdateAt)
    lines.push_back("Not fetched again before: " + DateText(aList.NextUpdateAt));
  if (aList.ReadAt)
    lines.push_back("Rules made: " + std::to_string(aList.Rules) + " from " + std::to_string(aList.Lines) + " lines");
  for (const auto& [reason, count] : aList.Skipped)
    lines.push_back("Skipped " + std::to_string(count) + ": " + reason);
  if (!aList.Problem.empty()) lines.push_back("Problem: " + aList.Problem);
  return lines;
}

std::string Join(const std::vector<std::string>& aLines) {
  std::string text;
  // The separator goes before a line once there is text, so nothing trails: "A" and "B" become
  // "A\nB", and an empty vector gives an empty string.
  for (const auto& line : aLines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// Takes the first child until none is left. The rows are managed widgets held by their box, so
// removal destroys them and pointers to them must be dropped too.
void Clear(Gtk::Box& aBox) {
  while (Gtk::Widget* child = aBox.get_first_child()) aBox.remove(*child);
}

}  // namespace

TContentBlockingFrm::TContentBlockingFrm(TWVBrowser& aBrowser, TContentBlocking& aBlocking,
                                         TToolkitServices& aServices, TOpenDialog& aOpenDialog)
    : TToolWindow(&aServices), FBrowser(aBrowser), FBlocking(aBlocking), FServices(aServices), FOpenDialog(aOpenDialog) {
  Build();
  // A hidden window skips the rebuild; BeforeShow calls Refresh, so nothing is stale when it
  // opens.
  Track(FBlocking.OnChanged.connect([this] {
    if (get_visible()) Refresh();
  }));
  Track(FBrowser.OnContentBlockedCountChanged.connect([this] {
    FBlocked.set_text("Requests blocked on this page: " + std::to_string(FBrowser.ContentBlockedCount()));
  }));
  Track(FBrowser.OnSourceChanged.connect([this] {
    if (get_visible()) ShowPage();
  }));
  Refresh();
}

void TContentBlockingFrm::Build() {
  set_title("Content blocking");
  set_default_size(620, 560);
  FRoot.set_spacing(6);
  FRoot.set_margin(10);
  FMessage.set_xalign(0);
  FMessage.set_wrap(true);
  FMessage.set_selectable(true);
  FRoot.append(FMessage);

  FContent.set_spacing(8);
  auto* lists = Gtk::make_managed<Gtk::Label>();
  lists->set_markup("<b>Filter lists</b>");
  lists->set_xalign(0);
  FContent.append(*lists);
  FListBox.set_spacing(8);
  FContent.append(FListBox);
  FAddRow.set_spacing(6);
  FAddress.set_placeholder_text("https://... address of a list");
  FAddress.set_hexpand(true);
  FAddRow.append(FAddFile);
  FAddRow.append(FAddress);
  FAddRow.append(FAddAddress);
  FContent.append(FAddRow);
  auto* sites = Gtk::make_managed<Gtk::Label>();
  sites->set_markup("<b>Sites blocking is off for</b>");
  sites->set_xalign(0);
  FContent.append(*sites);
  FSiteBox.set_spacing(4);
  FContent.append(FSiteBox);
  FScroll.set_child(FContent);
  FScroll.set_vexpand(true);
  FRoot.append(FScroll);

  FPageRow.set_spacing(6);
  FPageHost.set_xalign(0);
  FPageHost.set_hexpand(true);
  FPageRow.append(FPageHost);
  FPageRow.append(FSite);
  FRoot.append(FPageRow);
  FBlocked.set_xalign(0);
  FRoot.append(FBlocked);
  FClose.set_halign(Gtk::Align::END);
  FRoot.append(FClose);
  set_child(FRoot);

  FAddFile.signal_clicked().connect([this] { AddFileClick(); });
  FAddAddress.signal_clicked().connect([this] { AddAddressClick(FAddress.get_text()); });
  FAddress.signal_activate().connect([this] { AddAddressClick(FAddress.get_text()); });
  FSite.signal_clicked().connect([this] { SiteClick(); });
  FClose.signal_clicked().connect([this] { close(); });
}

// Rewrites the message line from FBlocking's own problem, so a text set by this window has to come
// after this call to stay. While filters are prepared, a problem moves to a second line below the
// notice.
void TContentBlockingFrm::Refresh() {
  std::string message = FBlocking.Problem();
  if (FBlocking.Preparing()) message = "Preparing content filters..." + (message.empty() ? "" : "\n" + message);
  FMessage.set_text(message);
  FMessage.set_visible(!message.empty());
  ShowLists();
  ShowSites();
  ShowPage();
}

void TContentBlockingFrm::ShowLists() {
  FShowing = true;
  Clear(FListBox);
  // The switches went away with the rows just cleared, so their pointers are dropped before ListOn
  // can read them.
  FSwitches.clear();
  FRemovable.clear();
  FListTexts.clear();
  FLists = FBlocking.Lists();
  if (FLists.empty()) {
    auto* none = Gtk::make_managed<Gtk::Label>("No filter list is installed or added.");
    none->set_xalign(0);
    FListBox.append(*none);
  }
  for (std::size_t i = 0; i < FLists.size(); ++i) {
    const auto lines = Describe(FLists[i]);
    FListTexts.push_back(Join(lines));
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* head = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    head->set_spacing(6);
    auto* on = Gtk::make_managed<Gtk::CheckButton>(lines.front());
    // Set before the toggled handler is connected, so showing the stored state does not count as a
    // user's change.
    on->set_active(FLists[i].On);
    on->set_hexpand(true);
    // The index holds only for this filling of FLists; the next Refresh replaces the rows and
    // handlers along with it.
    on->signal_toggled().connect([this, i, on] {
      if (!FShowing) SetListOn(i, on->get_active());
    });
    FSwitches.push_back(on);
    head->append(*on);
    if (FLists[i].FromAddress) {
      auto* update = Gtk::make_managed<Gtk::Button>("Update");
      update->signal_clicked().connect([this, i] { UpdateListClick(i); });
      head->append(*update);
    }
    FRemovable.push_back(FLists[i].Added);
    if (FLists[i].Added) {
      auto* remove = Gtk::make_managed<Gtk::Button>("Remove");
      remove->signal_clicked().connect([this, i] { RemoveListClick(i); });
      head->append(*remove);
    }
    row->append(*head);
    auto* details = Gtk::make_managed<Gtk::Label>(Join(std::vector<std::string>(lines.begin() + 1, lines.end())));
    details->set_xalign(0);
    details->set_margin_start(24);
    details->set_selectable(true);
    details->set_wrap(true);
    row->append(*details);
    FListBox.append(*row);
  }
  FShowing = false;
}

void TContentBlockingFrm::ShowSites() {
  Clear(FSiteBox);
  FSites = FBlocking.AllowedHosts();
  if (FSites.empty()) {
    auto* none = Gtk::make_managed<Gtk::Label>("None");
    none->set_xalign(0);
    FSiteBox.append(*none);
  }
  for (const auto& host : FSites) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    row->set_spacing(6);
    auto* name = Gtk::make_managed<Gtk::Label>(host);
    name->set_xalign(0);
    name->set_hexpand(true);
    row->append(*name);
    auto* remove = Gtk::make_managed<Gtk::Button>("Remove");
    // The host is captured by value because the handler outlives this loop and the next assignment
    // to FSites.
    remove->signal_clicked().connect([this, host] { RemoveSiteClick(host); });
    row->append(*remove);
    FSiteBox.append(*row);
  }
}

std::string TContentBlockingFrm::PageHost() const { return AddressHost(FBrowser.Source()); }

void TContentBlockingFrm::ShowPage() {
  const std::string host = PageHost();
  FPageHost.set_text(host.empty() ? "This page has no site." : "This site: " + host);
  FSite.set_label(SiteCaption());
  FSite.set_visible(!host.empty());
  FBlocked.set_text("Requests blocked on this page: " + std::to_string(FBrowser.ContentBlockedCount()));
}

std::string TContentBlockingFrm::SiteCaption() const {
  const std::string host = PageHost();
  if (host.empty()) return "";
  return FBlocking.Allows(host) ? "Block on this site again" : "Allow on this site";
}

bool TContentBlockingFrm::ListOn(std::size_t aIndex) const {
  return aIndex < FSwitches.size() && FSwitches[aIndex]->get_active();
}

void TContentBlockingFrm::SetListOn(std::size_t aIndex, bool aOn) {
  if (aIndex >= FLists.size()) return;
  // A copy, because a change signalled during the call below can run Refresh and replace FLists.
  const std::string source = FLists[aIndex].Source;
  if (!FBlocking.SetListOn(source, aOn) && FBlocking.Problem().empty())
    FMessage.set_text("This list cannot be turned on or off here.");
  Refresh();
}

void TContentBlockingFrm::SiteClick() {
  const std::string host = PageHost();
  if (host.empty()) return;
  // One button serves both directions: an allowed host is disallowed and any other is allowed,
  // matching SiteCaption. The page is reloaded only when the change was accepted.
  const bool done = FBlocking.Allows(host) ? FBlocking.Disallow(host) : FBlocking.Allow(host);
  Refresh();
  // The page shown was loaded under the other choice.
  if (done) FBrowser.Refresh();
}

void TContentBlockingFrm::RemoveSiteClick(const std::string& aHost) {
  FBlocking.Disallow(aHost);
  Refresh();
}

void TContentBlockingFrm::AddFileClick() {
  FOpenDialog.Filter = "Filter lists (*.txt)|*.txt|All files (*.*)|*.*";
  FOpenDialog.Execute([this](bool aAccepted) {
    if (!aAccepted) return;
    FBlocking.AddList(FOpenDialog.FileName);
    Refresh();
  });
}

void TContentBlockingFrm::AddAddressClick(const std::string& aAddress) {
  const auto address = ParseAddress(aAddress);
  // AddList also takes file paths, as AddFileClick shows, so text such as "/tmp/list.txt" is
  // stopped here with a message. Returning without Refresh keeps that message in place.
  if (!address || (address->Scheme != "http" && address->Scheme != "https") || address->Host.empty()) {
    FMessage.set_text("Not an http or https address: " + aAddress);
    FMessage.set_visible(true);
    return;
  }
  if (FBlocking.AddList(aAddress)) FAddress.set_text("");
  Refresh();
}

void TContentBlockingFrm::UpdateListClick(std::size_t aIndex) {
  if (aIndex < FLists.size()) FBlocking.UpdateList(FLists[aIndex].Source);
  Refresh();
}

void TContentBlockingFrm::RemoveListClick(std::size_t aIndex) {
  if (aIndex >= FLists.size() || !FLists[aIndex].Added) return;
  if (!FBlocking.RemoveList(FLists[aIndex].Source) && FBlocking.Problem().empty()) {
    // Refresh rewrites the message line, so it runs before this text is set. When FBlocking
    // reports a problem of its own, this branch is skipped and the Refresh at the end shows that
    // one.
    Refresh();
    FMessage.set_text("The list could not be removed.");
    FMessage.set_visible(true);
    return;
  }
  Refresh();
}
