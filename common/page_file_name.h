// The file name a save dialog of Quillet's own offers for what it saves of a
// page: the page's host ("docs.python.org.har"), or its title where the page
// has no host (a local file, a page made from markup), with the kind's own
// extension. Characters no file name may hold, or that file managers trip
// over, become '_'.
#pragma once
#include <string>

std::string PageFileName(const std::string& aAddress, const std::string& aTitle, const std::string& aExtension);
