#pragma once
// What a karaoke show leaves on disk, read back by the end-to-end runs: the singer rotation in the
// library's database.xml and the singers' names in singers.xml.

#include <map>
#include <string>
#include <vector>

namespace orvel_e2e {

// The rows of the karaoke rotation (the list of type 217) in database.xml's text, each row's attributes
// (singerName, id, kadj, ...), in list order.
std::vector<std::map<std::string, std::string>> rotationRows(const std::string& database);

// The names singers.xml's text holds, in file order.
std::vector<std::string> storedSingers(const std::string& file);

}  // namespace orvel_e2e
