/*
 * Gives the FileRefusal codes a std::error_category of their own, so that a refusal travels as the
 * same std::error_code as a system error yet yields its own text.
 */
#include "platform/io_result.hpp"

#include <string>

namespace tw {

namespace {

class FileRefusalCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "file refusal"; }
    std::string message(int code) const override {
        switch (static_cast<FileRefusal>(code)) {
            case FileRefusal::NotRegular:
                return "not a regular file";
            case FileRefusal::ExtraLinks:
                return "the file has more than one hard link";
            case FileRefusal::MountPoint:
                return "a folder in it is mounted from another place";
        }
        return "refused";
    }
};

}  // namespace

const std::error_category& file_refusal_category() {
    // Error codes compare categories by address, so there has to be one object.
    static const FileRefusalCategory category;
    return category;
}

}  // namespace tw
