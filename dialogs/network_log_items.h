// What the network log window's parts share: the entry behind one of the
// list's row objects, and the order of two values.
#pragma once
#include <glib-object.h>

#include "dialogs/network_log_list_model.h"

namespace network_log_items {

template <typename T>
int Compare(const T& aLeft, const T& aRight) {
  return aLeft < aRight ? -1 : aRight < aLeft ? 1 : 0;
}

inline const TNetworkLogEntryPtr& EntryPtrOf(gconstpointer aItem) {
  // The store holds rows only.
  auto* row = dynamic_cast<TNetworkLogRow*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(aItem)));
  return row->Entry();
}

inline const TNetworkLogEntry& EntryOf(gconstpointer aItem) { return *EntryPtrOf(aItem); }

}  // namespace network_log_items
