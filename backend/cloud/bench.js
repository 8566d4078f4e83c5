'use strict';
// Functions that exist only for the benchmarks (bench/), registered when the server starts with
// VLD_BENCH_FUNCTIONS=1 and never otherwise: a call that does nothing measures what Parse Server
// itself costs per call, the floor every real function is compared against.
/* global Parse */

Parse.Cloud.define('benchNoop', () => ({}));
