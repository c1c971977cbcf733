// A form or field list with writable value buffers, ended by "0".
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace formtest {

class FieldList {
  public:
    FieldList(std::initializer_list<const char*> entries) {
        for (const char* e : entries) buffers_.emplace_back(e, e + std::string(e).size() + 1);
        buffers_.emplace_back(std::vector<char>{'0', '\0'});
        for (std::vector<char>& b : buffers_) list_.push_back(b.data());
    }
    char* const* list() const { return list_.data(); }
    // The text part of entry i.
    std::string Text(int i) const { return std::string(buffers_[i].data() + 6); }

  private:
    std::vector<std::vector<char>> buffers_;
    std::vector<char*> list_;
};

}  // namespace formtest
