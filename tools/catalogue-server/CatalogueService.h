#pragma once
// CatalogueService: what the catalogue server answers, read from its data folder (apps.json,
// app_icons/, appx/). GET (and HEAD) only; any other method gets 405. Every error answer has a
// small JSON body {"error": "..."}.
//   /api/apps         apps.json as it is on disk
//   /api/app/{id}     the record with that decimal id, as one JSON object; 404 for an unknown
//                     or malformed id
//   /app_icons/{name} a file of app_icons/ (see StaticFolder for the names it refuses)
//   /appx/{name}      a file of appx/
// The constructor throws std::runtime_error when apps.json cannot be used.

#include <httplib.h>

#include <filesystem>

#include "Catalogue.h"
#include "RequestLog.h"
#include "StaticFolder.h"

namespace Corvanta::CatalogueServer {

class CatalogueService {
 public:
  explicit CatalogueService(std::filesystem::path const& dataFolder);

  std::size_t Size() const { return m_catalogue.Size(); }

  // The service must outlive the server: the handlers refer to it. With a log, every request
  // is written to it.
  void Install(httplib::Server& server, RequestLog* log) const;

 private:
  void AnswerRecord(httplib::Request const& request, httplib::Response& response) const;
  static void AnswerFile(StaticFolder const& folder, httplib::Request const& request, httplib::Response& response);

  Catalogue m_catalogue;
  StaticFolder m_icons;
  StaticFolder m_packages;
};

}  // namespace Corvanta::CatalogueServer
