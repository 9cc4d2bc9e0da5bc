// Types of the inputsynth client for Node.js.
/// <reference types="node" />

import type { ChildProcess, StdioOptions } from 'node:child_process';

/** A key: a macOS key name or an alias ("Return", "ctrl", "pgdn", "Control_R", "KP_Enter",
 * "kVK_ANSI_A"), a single character a US layout types with one key ("a", "A", "!"), or a key
 * code from 0 to 65535. Where several keys go, a hotkey string ("ctrl+shift+z") is several. */
export type Key = string | number;
/** Buttons are named; numbers are refused, as tools number buttons differently. */
export type Button = 'left' | 'middle' | 'center' | 'right';
export type Coordinate = number | bigint;
export type Point = [Coordinate, Coordinate];

export interface StartOptions {
  /** The program, looked up on PATH when it holds no slash; "inputsynth" by default
   * ("inputsynth.exe" on Windows). */
  path?: string;
  env?: NodeJS.ProcessEnv;
  /** Descriptors 0 and up; the first must be "pipe" (or left out): it is the command pipe. */
  stdio?: StdioOptions & unknown[];
}

export interface ClickOptions {
  /** Where to move before clicking. */
  at?: Point | null;
  /** How many press and release pairs, written at once: 2 is a double click. */
  count?: number;
}

export interface AtOptions {
  /** Where to move first. */
  at?: Point | null;
}

export interface TapOptions {
  /** How many times, written at once. */
  count?: number;
}

export interface TypeOptions {
  /** Milliseconds from one character to the next, one line each; below 4 it changes nothing. */
  interval?: number | null;
}

export interface DragOptions {
  button?: Button;
  start?: Point | null;
  steps?: number;
}

export class InputSynthError extends Error {}

export class ExitedError extends InputSynthError {
  /** The exit code, the negated signal number, or null when it is not known yet. */
  readonly status: number | null;
}

export class InputSynth {
  constructor(options?: StartOptions);
  readonly child: ChildProcess;
  /** Where the last move put the pointer; [0, 0] before the first one. */
  readonly position: [number, number];
  /** What this client holds pressed, in press order. */
  readonly held: Array<['key' | 'button', number]>;

  /** Releases what is held, ends the input, and resolves to the exit status once the program
   * has handled everything (typing included) and exited. */
  close(): Promise<number>;
  /** Writes one raw command line of tokens joined by spaces. */
  send(...tokens: string[]): void;
  releaseAll(): void;

  /** Resolves once the program will have done everything written so far, by the client's
   * reckoning of 4.5 ms a typed character (early only where posting takes longer). */
  wait(): Promise<void>;

  move(x: Coordinate, y: Coordinate): void;
  /** Moves by (dx, dy) from the last move; throws before a first move(). */
  moveRel(dx: Coordinate, dy: Coordinate): void;
  mouseDown(button?: Button): void;
  mouseUp(button?: Button): void;
  click(button?: Button, options?: ClickOptions): void;
  doubleClick(button?: Button, options?: Pick<ClickOptions, 'at'>): void;
  tripleClick(button?: Button, options?: Pick<ClickOptions, 'at'>): void;
  drag(x: Coordinate, y: Coordinate, options?: DragOptions): void;
  /** Positive scrolls up, negative down; a 32-bit signed count of lines. */
  scroll(dy: number, options?: AtOptions): void;
  /** Positive scrolls right, negative left; -2147483647 to 2147483647 lines. */
  hscroll(dx: number, options?: AtOptions): void;

  keyDown(key: Key): void;
  keyUp(key: Key): void;
  /** Presses and releases a key, or a hotkey string, options.count times. */
  tap(key: Key, options?: TapOptions): void;
  key(key: Key, options?: TapOptions): void;
  /** Presses the keys in order, then releases them in reverse order. */
  hotkey(...keys: Key[]): void;
  /** Holds keys while fn runs, releasing them in reverse order when it returns or throws. */
  hold<T>(keys: Key[], fn: (synth: InputSynth) => T | Promise<T>): Promise<T>;
  /** Types any Unicode text (a line feed is typed as Return); resolves once it is typed. */
  type(text: string, options?: TypeOptions): Promise<void>;
}

export const KEYS: Readonly<Record<string, number>>;
export const ALIASES: Readonly<Record<string, string>>;
export const CHARS: Readonly<Record<string, string>>;
export const MISSING: Readonly<Record<string, string>>;
/** The protocol's number of each button name. */
export const BUTTONS: Readonly<Record<Button, number>>;
/** The program's pause after each typed character but a line feed, in milliseconds. */
export const PAUSE: number;
/** What the clients allow for posting each typed character, in milliseconds. */
export const POSTING: number;
/** The key code of a key and whether shift must be held to type it. */
export function resolve(key: Key): [number, boolean];
export function keycode(key: Key): number;
/** The keys of a hotkey string, in order. */
export function combo(keys: string): string[];
/** The text cut into the characters the client counts (never fewer than the program types). */
export function characters(text: string): string[];
/** Milliseconds the client reckons the program takes to type text. */
export function typingTime(text: string): number;
export function describeStatus(status: number | null): string;
export const version: string;
