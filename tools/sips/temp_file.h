#pragma once
// The output is written to a temporary file in the output's own folder and renamed into place only
// when complete, so a failed or interrupted conversion never leaves a half-written file behind. The
// temporary file is locked while the run lives (base/held_file.h): one left by a killed run is
// removed by klarvo's next job in that folder. It is removed, or renamed, through its folder held
// open, so a folder renamed during the run keeps nothing behind, and no other folder gets the output. An output that is itself one of klarvo's hidden
// pending files is written in place: klarvo renames it only once it has checked it, and the file
// keeps klarvo's lock, which a rename over it would drop.
#include <string>

namespace sips {

class TempFile {
 public:
  // Creates an empty temporary file beside `final_path`. Throws std::runtime_error.
  explicit TempFile(std::string final_path);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }

  // Gives the file the mode a newly created (or the replaced) output would have, and renames it
  // over the final path. Throws std::runtime_error.
  void commit();

 private:
  std::string final_path_;
  std::string path_;
  std::string name_;  // in the folder open as folder_
  int lock_ = -1;
  int folder_ = -1;   // the folder it was made in, held open: renamed, it is still where the file goes
  bool in_place_ = false;
  bool committed_ = false;
};

}  // namespace sips
