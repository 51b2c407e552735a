// The preview's table over loopback, its social side: chat frames, the sample world, its players.
import { describeOverLoopback } from './agreement';

describeOverLoopback(['chat frames', 'sample world', 'players of one world']);
