// Compiled by the layer probes with QUILL_PROBE_HEADER naming one header.
#include QUILL_PROBE_HEADER
