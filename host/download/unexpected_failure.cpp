/*
 * Turns the exception being handled into a message by rethrowing it and catching it by type.
 */
#include "download/unexpected_failure.hpp"

#include <exception>
#include <new>

namespace tw {

std::string unexpected_failure_text() {
    try {
        // With no exception in flight this would terminate the process.
        throw;
    } catch (const std::bad_alloc&) {
        return "download failed: not enough memory";
    } catch (const std::exception& e) {
        return std::string("download failed: ") + e.what();
    } catch (...) {
        return "download failed: an unexpected error";
    }
}

}  // namespace tw
