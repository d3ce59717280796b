/*
 * Fills a column view with text columns from one static table, where an entry holds a title, a
 * function that gives the cell's text and a function that orders two log entries. AddColumn turns
 * such an entry into a GTK column: its cells take their text when the list binds them to a row,
 * and its sorter calls back into the same table. Text and order are separate, so numbers sort by
 * value although they are shown as text.
 */
#include "dialogs/network_log_columns.h"

#include <cstdio>

#include <gtkmm/label.h>
#include <gtkmm/signallistitemfactory.h>

#include "dialogs/network_log_items.h"

namespace {

using namespace network_log_items;

// The body as the page got it; bytes received only when that is unknown.
std::int64_t ShownSize(const TNetworkLogEntry& aEntry) {
  // A negative size means unknown, while zero is a known size: ContentSize 0 with BodySize 90
  // gives 0, and -1 with 90 gives 90.
  return aEntry.ContentSize >= 0 ? aEntry.ContentSize : aEntry.BodySize;
}

std::string SizeText(const TNetworkLogEntry& aEntry) {
  return ShownSize(aEntry) >= 0 ? std::to_string(ShownSize(aEntry)) : "";
}

// Rounded to whole milliseconds, so 12.6 shows as "13"; a negative time leaves the cell blank.
std::string TimeText(const TNetworkLogEntry& aEntry) {
  const double ms = aEntry.TimeMs();
  if (ms < 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", ms);
  return text;
}

struct TColumn {
  const char* Title;
  std::string (*Text)(const TNetworkLogEntry&);
  int (*Order)(const TNetworkLogEntry&, const TNetworkLogEntry&);
  bool Expand;
};

const TColumn kColumns[] = {
    {"#", [](const TNetworkLogEntry& e) { return std::to_string(e.Number); },
     [](const TNetworkLogEntry& a, const TNetworkLogEntry& b) { return Compare(a.Number, b.Number); }, false},
    {"Method", [](const TNetworkLogEntry& e) { return e.Method; },
     [](const TNetworkLogEntry& a, const TNetworkLogEntry& b) { return Compare(a.Method, b.Method); }, false},
    {"Status", [](const TNetworkLogEntry& e) { return e.StatusLabel(); },
     [](const TNetworkLogEntry& a, const TNetworkLogEntry& b) {
       // Codes in numeric order, the reasons without one after them.
       if (a.Status != b.Status) return a.Status && b.Status ? Compare(a.Status, b.Status) : (a.Status ? -1 : 1);
       // Reached with equal codes, two zeros included, so requests without a code are ordered by
       // their label. A 0 against a 404 was settled above as 1, which puts the 404 first.
       return Compare(a.StatusLabel(), b.StatusLabel());
     },
     false},
    {"Type", [](const TNetworkLogEntry& e) { return e.MimeType; },
     [](const TNetworkLogEntry& a, const TNetworkLogEntry& b) { return Compare(a.MimeType, b.MimeType); }, false},
    {"Host", [](const TNetworkLogEntry& e) { return e.Host(); },
     [](const TNetworkLogEntry& a, const TNetworkLogEntry& b) { return Compare(a.Host(), b.Host()); }, false},
    {"Path", [](const TNetworkLogEntry& e) { return e.Path(); },
     [](const TNetworkLogEntry& a, const TNetworkLogEntry& b) { return Compare(a.Path(), b.Path()); }, true},
    {"Size", SizeText,
     [](const TNetworkLogEntry& a, const TNetworkLogEntry& b) { return Compare(ShownSize(a), ShownSize(b)); },
     false},
    {"Time (ms)", TimeText, [](const TNetworkLogEntry& a, const TNetworkLogEntry& b) { return Compare(a.TimeMs(), b.TimeMs()); },
     false},
};

int SortCallback(gconstpointer aLeft, gconstpointer aRight, gpointer aColumn) {
  return static_cast<const TColumn*>(aColumn)->Order(EntryOf(aLeft), EntryOf(aRight));
}

void AddColumn(Gtk::ColumnView& aList, const TColumn& def) {
  auto factory = Gtk::SignalListItemFactory::create();
  factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& aItem) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_xalign(0);
    label->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    aItem->set_child(*label);
  });
  // The text is set at binding and not after, so a row that changes in place shows it once the
  // list binds it again.
  factory->signal_bind().connect([aText = def.Text](const Glib::RefPtr<Gtk::ListItem>& aItem) {
    auto row = std::dynamic_pointer_cast<TNetworkLogRow>(aItem->get_item());
    if (auto* label = dynamic_cast<Gtk::Label*>(aItem->get_child()); label && row)
      label->set_text(aText(*row->Entry()));
  });
  auto column = Gtk::ColumnViewColumn::create(def.Title, factory);
  // The sorter keeps the table entry's address, which stays valid because kColumns is static. The
  // wrapper takes over the reference that gtk_custom_sorter_new returns.
  column->set_sorter(Glib::wrap(GTK_SORTER(gtk_custom_sorter_new(SortCallback, const_cast<TColumn*>(&def), nullptr))));
  column->set_expand(def.Expand);
  column->set_resizable(true);
  aList.append_column(column);
}

}  // namespace

void AddNetworkLogColumns(Gtk::ColumnView& aList) {
  for (const TColumn& column : kColumns) AddColumn(aList, column);
}
