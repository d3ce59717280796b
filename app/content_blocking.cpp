/*
 * Joins a fixed folder, whose closing slash is needed, to two file names; the disk is not looked
 * at.
 */
#include "app/content_blocking.h"

namespace {
constexpr const char* kDebianLists =
    "/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/assets/"
    "thirdparties/easylist/";
}  // namespace

std::vector<std::string> PackagedFilterLists() {
  std::vector<std::string> lists;
  for (const char* name : {"easylist.txt", "easyprivacy.txt"}) lists.push_back(std::string(kDebianLists) + name);
  return lists;
}
