'use strict';
// Cloud Code entry: registers every cloud function of the SDK backend.
require('./functions/usage');
require('./functions/tasks');
require('./functions/surveys');
require('./functions/forum');
require('./functions/admin');
