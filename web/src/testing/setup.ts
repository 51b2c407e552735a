// Every test file of the page: testing-library's waits (waitFor, findBy…) get the same bound as
// the tests' own, in place of their one second.
import { configure } from '@testing-library/react';
import { UNTIL_HANG } from './waits';

configure({ asyncUtilTimeout: UNTIL_HANG.timeout });
