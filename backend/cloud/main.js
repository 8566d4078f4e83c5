'use strict';
// Cloud Code entry: registers every cloud function of the SDK backend.
require('./functions/usage');
require('./functions/tasks');
require('./functions/surveys');
require('./functions/forum');
require('./functions/admin');
if (process.env.VLD_BENCH_FUNCTIONS === '1') require('./bench');
