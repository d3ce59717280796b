/*
 * Logs through a fixed "%s", so percent signs in aLine print literally.
 */
#include "common/debug_log.h"

#include <glib.h>

void QuilletDebugOutput(const std::string& aLine) {
  g_log_structured(kQuilletLogDomain, G_LOG_LEVEL_DEBUG, "MESSAGE", "%s", aLine.c_str());
}
