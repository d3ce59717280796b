// A test that needs a second run of the program (what a profile keeps from
// one run to the next) runs one test of its own binary again in a child
// process, told what to do through environment variables.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>

// Runs only aTest (a gtest filter) of this binary with aEnvironment added and
// fails the calling test unless the child ran it and it passed. aPhase names
// the run in the failure message.
void RunTestInChild(const std::string& aTest, const std::vector<std::pair<std::string, std::string>>& aEnvironment,
                    const std::string& aPhase);

// The same child, not waited for: for a test that ends it itself (a kill in
// the middle of its work). Its standard output is a pipe; null (and the
// calling test failed) when it could not start.
GSubprocess* StartTestInChild(const std::string& aTest,
                              const std::vector<std::pair<std::string, std::string>>& aEnvironment);
