#pragma once
#include <string>

// Text, JSON, script, XML and SVG answers: shown and written as text, and
// kept by the request log even when bodies are not.
bool IsTextMimeType(const std::string& aMime);
