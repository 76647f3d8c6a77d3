// The table that check_filesystem_calls.py is tested on: every line marked "refused" must be
// named by the check, every line marked "passes" must not. Parsed only, never built or run.
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace forms {

void calls(const fs::path& p, fs::directory_entry& e, std::error_code& ec) {
  (void)std::filesystem::exists(p);                               // refused
  (void)fs::file_size(p);                                         // refused
  fs::create_directories(p);                                      // refused
  fs::remove_all(p);                                              // refused
  fs::rename(p, p);                                               // refused
  (void)fs::temp_directory_path();                                // refused
  (void)fs::status(p);                                            // refused
  fs::copy_file(p, p, fs::copy_options::overwrite_existing);      // refused
  (void)fs::exists(p, ec);                                        // passes
  (void)fs::file_size(p, ec);                                     // passes
  fs::create_directories(p, ec);                                  // passes
  fs::remove_all(p, ec);                                          // passes
  fs::rename(p, p, ec);                                           // passes
  (void)fs::temp_directory_path(ec);                              // passes
  fs::copy_file(p, p, fs::copy_options::overwrite_existing, ec);  // passes
  (void)fs::exists(fs::file_status{});                            // passes
}

void unqualified(const fs::path& p, std::error_code& ec) {
  (void)exists(p);        // refused
  (void)is_directory(p);  // refused
  (void)exists(p, ec);    // passes
  {
    using namespace std::filesystem;
    (void)file_size(p);      // refused
    (void)file_size(p, ec);  // passes
  }
  using std::filesystem::remove;
  (void)remove(p);      // refused
  (void)remove(p, ec);  // passes
}

void constructors(const fs::path& p, std::error_code& ec) {
  std::filesystem::directory_iterator a(p);                                // refused
  fs::recursive_directory_iterator b(p);                                   // refused
  fs::directory_entry c(p);                                                // refused
  auto d = fs::directory_iterator(p);                                      // refused
  fs::directory_iterator e(p, ec);                                         // passes
  fs::recursive_directory_iterator f(p, fs::directory_options::none, ec);  // passes
  fs::directory_entry g(p, ec);                                            // passes
  fs::directory_iterator end;                                              // passes
  fs::directory_entry empty;                                               // passes
  (void)a, (void)b, (void)c, (void)d, (void)e, (void)f, (void)g, (void)end, (void)empty;
}

void entries(fs::directory_entry& e, std::error_code& ec) {
  (void)e.file_size();          // refused
  (void)e.exists();             // refused
  (void)e.is_regular_file();    // refused
  (void)e.last_write_time();    // refused
  e.refresh();                  // refused
  e.assign(e.path());           // refused
  (void)e.file_size(ec);        // passes
  (void)e.is_regular_file(ec);  // passes
  e.refresh(ec);                // passes
  (void)e.path();               // passes
  const fs::path& viewed = e;   // passes
  (void)viewed;
}

void iterators(const fs::path& p, std::error_code& ec) {
  fs::directory_iterator it(p, ec), end;        // passes
  ++it;                                         // refused
  it++;                                         // refused
  it.increment(ec);                             // passes
  for (; !ec && it != end; it.increment(ec)) {  // passes
    (void)it->path();                           // passes
    (void)(*it).path();                         // passes
  }
  for (const auto& x : fs::directory_iterator(p, ec)) (void)x;             // refused
  fs::recursive_directory_iterator r(p, fs::directory_options::none, ec);  // passes
  r.pop();                                                                 // refused
  r.pop(ec);                                                               // passes
  (void)begin(it), (void)fs::end(it);                                      // passes
}

void paths(const fs::path& p) {
  fs::path q = p / "name";           // passes
  q /= "more";                       // passes
  (void)q.filename();                // passes
  (void)q.parent_path();             // passes
  (void)q.extension();               // passes
  (void)q.lexically_normal();        // passes
  (void)q.string();                  // passes
  (void)q.u8string();                // passes
  (void)(q == p);                    // passes
  fs::path r(std::u8string(u8"x"));  // passes
  fs::path copied = r;               // passes
  (void)copied;
}

// A throwing call in a template is found once the template is used.
template <class P>
bool there(const P& p) {
  return exists(p);  // refused
}
bool useThere(const fs::path& p) { return there(p); }  // passes

}  // namespace forms
