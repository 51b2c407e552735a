// The preview's table over loopback, its rules: delays, limits and checks, builds and channels.
import { describeOverLoopback } from './agreement';

describeOverLoopback(['delays', 'limits and checks', 'builds and channels']);
