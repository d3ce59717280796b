// The network log's text columns ("#", "Method", "Status", "Type", "Host",
// "Path", "Size", "Time (ms)"), each with its sorter, for any list of the
// log's rows (TNetworkLogListModel): the log's window and the record's.
#pragma once
#include <gtkmm/columnview.h>

void AddNetworkLogColumns(Gtk::ColumnView& aList);
