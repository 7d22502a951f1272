/* The floor of reading a PNG sheet: libpng's row-by-row decode of the
 * file and nothing else, each row into the same buffer, as libpng gives
 * it (no transforms), its bytes summed so that the decode is used.
 *
 *   png_floor FILE
 *
 * bench/run builds it and times it beside fontdefb --grid on the same
 * file. */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: png_floor FILE\n");
		return 2;
	}
	FILE *fp = fopen(argv[1], "rb");
	if (!fp) {
		perror(argv[1]);
		return 1;
	}
	png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
	png_infop info = png_create_info_struct(png);
	unsigned char *row = NULL;
	if (setjmp(png_jmpbuf(png))) {
		fprintf(stderr, "%s: not a valid PNG image\n", argv[1]);
		return 1;
	}
	png_init_io(png, fp);
	png_read_info(png, info);
	png_read_update_info(png, info);
	const size_t n = png_get_rowbytes(png, info);
	const png_uint_32 height = png_get_image_height(png, info);
	row = malloc(n);
	if (!row)
		return 1;
	unsigned sum = 0;
	for (png_uint_32 y = 0; y < height; y++) {
		png_read_row(png, row, NULL);
		sum += row[y % n];
	}
	png_destroy_read_struct(&png, &info, NULL);
	free(row);
	fclose(fp);
	printf("%u\n", sum);
	return 0;
}
