#include "engine/webkit/glib/optional_library.h"

TOptionalLibrary::TOptionalLibrary(const char* aSoname) {
  // Its own symbols stay its own: nothing loaded later may bind to them.
  FModule = g_module_open(aSoname, static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
  if (FModule)
    g_module_make_resident(FModule);
  else
    FError = std::string("Cannot load ") + aSoname + ": " + g_module_error();
}

void* TOptionalLibrary::Symbol(const char* aName) {
  if (!FModule) return nullptr;
  gpointer symbol = nullptr;
  if (!g_module_symbol(FModule, aName, &symbol) || !symbol) {
    FError = std::string("Missing ") + aName + " in " + g_module_name(FModule);
    return nullptr;
  }
  return symbol;
}
