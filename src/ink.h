// What is ink, one rule for every coloured pixel the tool reads (a PNG's,
// a colour glyph's): a pixel whose alpha is below half (below 128) is
// paper, whatever its colour, so a transparent background is paper; any
// other pixel is ink where its grey, (299 R + 587 G + 114 B) / 1000
// rounded, is below 128. No dithering, no guessing of the background.
#ifndef INK_H
#define INK_H

// The grey rounded is below 128 where 299 R + 587 G + 114 B + 500 is
// below 128000: the same test without a division; the two tests joined
// by & so that a row of pixels needs no branch a pixel.
inline bool is_ink_rgba(unsigned r, unsigned g, unsigned b, unsigned a)
{
	return (a >= 128) & (299u * r + 587u * g + 114u * b < 127500u);
}

#endif
