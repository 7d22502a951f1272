// One run of the conversion: the reader feeds the writer from the first
// byte of the font to the closing line.

#include "defb_writer.h"
#include "fontdefb.h"
#include "messages.h"
#include "xbm_reader.h"

int convert(const font_input *in, const font_output *out, const font_messages *msg)
{
	start_output(out);
	int status = read_font(in, msg);
	if (status == 0 && output_error() == 0)
		end_output();
	else
		flush_output();
	if (int err = output_error()) {
		report(msg, out->name, nullptr, err);
		status = 1;
	}
	if (strict && warnings_given() > 0)
		status = 1;
	return status;
}
