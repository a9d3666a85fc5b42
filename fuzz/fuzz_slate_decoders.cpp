// Feeds arbitrary bytes to the decoders of what a shared OBJ folder, the clipboard or a view
// file hands the program: slate files, object files and their streams, and a view's native
// data. Whatever decodes must encode again to bytes that decode to the same value.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "ole/view_object.h"
#include "platform/ole_object.h"
#include "store/slate_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace varnola;
    const std::span<const uint8_t> bytes(data, size);

    SlateBlock slate;
    if (decode_slate_file(bytes, slate)) {
        SlateBlock again;
        if (!decode_slate_file(encode_slate_file(slate), again) || !(again == slate)) std::abort();
    }

    std::string tag;
    std::vector<uint8_t> stream;
    if (decode_object_file(bytes, tag, stream) && stream.size() > size) std::abort();
    ObjectData object;
    if (decode_object_stream(bytes, object) == ole::kOk) {
        ObjectData again;
        if (decode_object_stream(encode_object_stream(object), again) != ole::kOk ||
            !(again == object))
            std::abort();
    }

    ViewObjectData view;
    if (decode_view_object(bytes, view).empty()) {
        const auto encoded = encode_view_object(view);
        ViewObjectData again;
        if (!encoded || !decode_view_object(*encoded, again).empty() || !(again == view))
            std::abort();
    }
    return 0;
}
