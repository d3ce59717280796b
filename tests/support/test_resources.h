#pragma once
// The program's GResource is linked into every test; this makes its icon path known.
void RegisterTestResources();
