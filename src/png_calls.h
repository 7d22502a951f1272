// libpng, loaded when a PNG is read or written rather than with the tool:
// linked, it is loaded on every run, a tenth of a millisecond, a sixth
// of converting the 8x8 XBM sample.
//
// Each libpng call the tool makes goes through a pointer that load_png
// sets; the names below stand for those pointers, so the code calls
// libpng by its own names, png_jmpbuf too.
#ifndef PNG_CALLS_H
#define PNG_CALLS_H

#include <cstddef>
#include <png.h>

#define PNG_CALLS(X)                                                                                  \
	X(png_create_read_struct) X(png_create_write_struct) X(png_create_info_struct)                \
	X(png_destroy_read_struct) X(png_destroy_write_struct) X(png_set_read_fn) X(png_set_write_fn) \
	X(png_get_io_ptr) X(png_get_error_ptr) X(png_error) X(png_longjmp) X(png_set_longjmp_fn)      \
	X(png_set_benign_errors) X(png_set_user_limits) X(png_set_chunk_malloc_max)                   \
	X(png_set_chunk_cache_max) X(png_read_info) X(png_get_image_width) X(png_get_image_height)    \
	X(png_get_color_type) X(png_get_bit_depth) X(png_get_valid) X(png_set_expand)                 \
	X(png_set_alpha_mode_fixed) X(png_set_scale_16) X(png_set_add_alpha)                          \
	X(png_set_interlace_handling) X(png_read_update_info) X(png_get_rowbytes) X(png_read_row)     \
	X(png_get_text) X(png_set_IHDR) X(png_set_text) X(png_write_info) X(png_write_row)            \
	X(png_write_end)
#define PNG_DECLARE_CALL(f) inline decltype(&f) call_##f;
PNG_CALLS(PNG_DECLARE_CALL)

// Loads libpng and its calls, once a process: true once they are there;
// else false, with why (at most n bytes) saying why not.
bool load_png(char *why, size_t n);

#define png_create_read_struct call_png_create_read_struct
#define png_create_write_struct call_png_create_write_struct
#define png_create_info_struct call_png_create_info_struct
#define png_destroy_read_struct call_png_destroy_read_struct
#define png_destroy_write_struct call_png_destroy_write_struct
#define png_set_read_fn call_png_set_read_fn
#define png_set_write_fn call_png_set_write_fn
#define png_get_io_ptr call_png_get_io_ptr
#define png_get_error_ptr call_png_get_error_ptr
#define png_error call_png_error
#define png_longjmp call_png_longjmp
#define png_set_longjmp_fn call_png_set_longjmp_fn
#define png_set_benign_errors call_png_set_benign_errors
#define png_set_user_limits call_png_set_user_limits
#define png_set_chunk_malloc_max call_png_set_chunk_malloc_max
#define png_set_chunk_cache_max call_png_set_chunk_cache_max
#define png_read_info call_png_read_info
#define png_get_image_width call_png_get_image_width
#define png_get_image_height call_png_get_image_height
#define png_get_color_type call_png_get_color_type
#define png_get_bit_depth call_png_get_bit_depth
#define png_get_valid call_png_get_valid
#define png_set_expand call_png_set_expand
#define png_set_alpha_mode_fixed call_png_set_alpha_mode_fixed
#define png_set_scale_16 call_png_set_scale_16
#define png_set_add_alpha call_png_set_add_alpha
#define png_set_interlace_handling call_png_set_interlace_handling
#define png_read_update_info call_png_read_update_info
#define png_get_rowbytes call_png_get_rowbytes
#define png_read_row call_png_read_row
#define png_get_text call_png_get_text
#define png_set_IHDR call_png_set_IHDR
#define png_set_text call_png_set_text
#define png_write_info call_png_write_info
#define png_write_row call_png_write_row
#define png_write_end call_png_write_end

#endif
