/*
 * Exposes the files linked into the program as read-only spans, pairing each data symbol with its
 * size symbol. The spans point straight at the linked bytes, so nothing is copied and nobody has
 * to free them.
 */
#include "resources/embedded.h"

#include <cstddef>

// Defined in assembler by vantoria_embed_file (cmake/EmbedFiles.cmake); the symbols carry no C++
// name mangling, hence the C linkage.
extern "C" {
// The arrays are declared without a bound, so sizeof cannot measure them here; the length has to
// come from the matching size symbol.
extern const unsigned char vt_res_skin_zip[];
extern const std::size_t vt_res_skin_zip_size;
extern const unsigned char vt_res_licence_txt[];
extern const std::size_t vt_res_licence_txt_size;
extern const unsigned char vt_res_program_icon[];
extern const std::size_t vt_res_program_icon_size;
extern const unsigned char vt_res_window_icon[];
extern const std::size_t vt_res_window_icon_size;
}

namespace resources {
namespace {

std::span<const std::uint8_t> Bytes(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const std::uint8_t*>(data), size};
}

}  // namespace

std::span<const std::uint8_t> SkinArchive() { return Bytes(vt_res_skin_zip, vt_res_skin_zip_size); }

std::span<const std::uint8_t> LicenceText() { return Bytes(vt_res_licence_txt, vt_res_licence_txt_size); }

std::span<const std::uint8_t> ProgramIcon() { return Bytes(vt_res_program_icon, vt_res_program_icon_size); }

std::span<const std::uint8_t> WindowIcon() { return Bytes(vt_res_window_icon, vt_res_window_icon_size); }

}  // namespace resources
