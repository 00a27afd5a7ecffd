/*
 * Reads the saved show back from the text of database.xml and singers.xml with string searches and
 * regexes, not an XML parser.
 */
#include "karaoke_records.h"

#include <regex>

namespace orvel_e2e {

std::vector<std::map<std::string, std::string>> rotationRows(const std::string& database) {
  std::vector<std::map<std::string, std::string>> rows;
  const size_t list = database.find(" type=\"217\"");
  if (list == std::string::npos) return rows;
  const size_t end = database.find("</list>", list);
  static const std::regex attribute("([A-Za-z_0-9]+)=\"([^\"]*)\"");
  // Each "<item" after the rotation's type attribute, up to the next "</list>", becomes one row;
  // at jumps to that element's "/>" so the next search starts past it.
  for (size_t at = database.find("<item", list); at < end; at = database.find("<item", at)) {
    const size_t close = database.find("/>", at);
    const std::string element = database.substr(at, close - at);
    at = close;
    std::map<std::string, std::string>& row = rows.emplace_back();
    for (std::sregex_iterator i(element.begin(), element.end(), attribute), e; i != e; ++i)
      row[(*i)[1]] = (*i)[2];
  }
  return rows;
}

std::vector<std::string> storedSingers(const std::string& file) {
  std::vector<std::string> names;
  // A name is taken only from inside the "<singer " tag itself.
  static const std::regex singer("<singer [^>]*name=\"([^\"]*)\"");
  for (std::sregex_iterator i(file.begin(), file.end(), singer), e; i != e; ++i) names.push_back((*i)[1]);
  return names;
}

}  // namespace orvel_e2e
