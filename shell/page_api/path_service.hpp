// The "path" area: the operations of path_ops.hpp for pages (main thread).
//
// | command           | arguments                              | answer  |
// |-------------------|----------------------------------------|---------|
// | resolve_directory | { directory: number, path?: string }   | text    |
// | resolve, join     | { paths: string[] }                    | text    |
// | normalize         | { path }                               | text    |
// | dirname, extname  | { path }                               | text    |
// | basename          | { path, ext?: string }                 | text    |
// | is_absolute       | { path }                               | boolean |
#pragma once

#include "shell/page_api/area_service.hpp"

namespace shell::page_api {

class PathService : public AreaService {
 public:
  explicit PathService(std::shared_ptr<PageApi> api);
  std::string_view name() const override { return "path"; }
};

}  // namespace shell::page_api
