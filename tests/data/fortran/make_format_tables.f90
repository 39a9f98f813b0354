! Writes the reference tables of tests/data/format/: for a fixed list of doubles, the text that
! gfortran's formatted output gives with each edit descriptor the program reproduces (the
! free-format real 1PG24.15E3, the G-edit value formats of the triangular matrix files, and the
! F edits of the block print and the A files). The unit tests read these tables and compare;
! they do not need gfortran.
!
! Each table file starts with comment lines ("#"), then one line per value:
!     <16 hex digits: the bit pattern of the double> [<the field, exactly as written>]
! The bit pattern makes the C++ side read the very same double.
!
! Notes on gfortran's output that the tables show: an exact zero is written in fixed form with
! d - 1 decimals by every G edit, 1PG24.15E3 included ("   0.00000000000000     "); exact ties
! round to even; the limits between the fixed and the exponent form are computed in double
! precision, so values within an ulp of a limit may take the other form than exact arithmetic
! would give.
!
! To regenerate (from the repository root):
!     gfortran -O0 -o /tmp/make_format_tables tests/data/fortran/make_format_tables.f90
!     (cd tests/data/format && /tmp/make_format_tables)
program make_format_tables
  use, intrinsic :: iso_fortran_env, only: int64, real64
  use, intrinsic :: ieee_arithmetic, only: ieee_value, ieee_quiet_nan, ieee_positive_inf, &
                                           ieee_negative_inf
  implicit none
  integer, parameter :: maxv = 4000
  real(real64) :: v(maxv)
  integer :: n = 0
  integer(int64) :: state = 88172645463325252_int64

  call add_fixed_values()
  call add_boundaries()
  call add_ties()
  call add_random_values()

  call write_table('1pg24.15e3.txt', '(1pg24.15e3)', 24)
  call write_table('g7.1e2.txt', '(g7.1e2)', 7)
  call write_table('g8.2e2.txt', '(g8.2e2)', 8)
  call write_table('g9.3e2.txt', '(g9.3e2)', 9)
  call write_table('g10.4e2.txt', '(g10.4e2)', 10)
  call write_table('g12.6e2.txt', '(g12.6e2)', 12)
  call write_table('g16.10e2.txt', '(g16.10e2)', 16)
  call write_table('g21.15e2.txt', '(g21.15e2)', 21)
  call write_table('g22.16e2.txt', '(g22.16e2)', 22)
  call write_table('g23.17e2.txt', '(g23.17e2)', 23)
  call write_table('g26.20e2.txt', '(g26.20e2)', 26)
  call write_table('g10.1e3.txt', '(g10.1e3)', 10)
  call write_table('g11.2e3.txt', '(g11.2e3)', 11)
  call write_table('g13.4e3.txt', '(g13.4e3)', 13)
  call write_table('g16.7e3.txt', '(g16.7e3)', 16)
  call write_table('g22.13e3.txt', '(g22.13e3)', 22)
  call write_table('g26.17e3.txt', '(g26.17e3)', 26)
  call write_table('f8.4.txt', '(f8.4)', 8)
  call write_table('f6.3.txt', '(f6.3)', 6)

contains

  subroutine add(x)
    real(real64), intent(in) :: x
    n = n + 1
    v(n) = x
  end subroutine add

  subroutine add_signed(x)
    real(real64), intent(in) :: x
    call add(x)
    call add(-x)
  end subroutine add_signed

  ! x and its two neighbouring doubles, both signs.
  subroutine add_around(x)
    real(real64), intent(in) :: x
    call add_signed(nearest(x, -1d0))
    call add_signed(x)
    call add_signed(nearest(x, 1d0))
  end subroutine add_around

  subroutine add_fixed_values()
    integer :: k
    call add(0d0)
    call add(-0d0)
    call add_signed(0.5d0)
    call add_signed(0.05d0)
    call add_signed(1.25d0)
    call add_signed(12.5d0)
    call add_signed(1d10)
    call add_signed(1d-120)
    call add_signed(1d120)
    call add_signed(0.1d0)
    call add_signed(0.09999999999999999d0)
    call add(0.099995d0)
    call add(0.99997d0)
    call add_signed(9999.5d0)
    call add(99999.5d0)
    call add(999999999999999.4d0)
    call add_signed(1d15)
    call add_signed(123456789.123456789d0)
    call add(1d0 / 3d0)
    call add_signed(2d0 / 3d0)
    call add_signed(1d-5)
    call add_signed(transfer(1_int64, 1d0))  ! the smallest subnormal, 4.9e-324
    call add_signed(1.7d308)
    call add(huge(1d0))
    call add(tiny(1d0))
    call add_signed(1d0)
    call add(0.001d0)
    call add(0.25d0)
    call add(1d-99)
    call add(1d-100)
    call add(1d-101)
    call add(9.99d-101)
    call add_signed(1d99)
    call add(1d100)
    call add(9.9999d98)
    call add(1d-300)
    call add(1d300)
    call add(ieee_value(1d0, ieee_quiet_nan))
    call add(ieee_value(1d0, ieee_positive_inf))
    call add(ieee_value(1d0, ieee_negative_inf))
    ! Values of a relationship matrix and its inverse.
    call add(1.01d0)
    call add(0.998437d0)
    call add_signed(0.0123456789d0)
    call add_signed(-3.3306690738754696d-16)
    call add(1000d0)
    call add(-100d0)
    call add(999.99995d0)
    call add(-99.99995d0)
    do k = -20, 20
      call add_signed(10d0**k)
    end do
  end subroutine add_fixed_values

  ! The limits between the fixed and the exponent form of G editing with d digits, and the
  ! rounding limits between the numbers of decimals: 0.1 - 0.5e-(d+1) and 10^s - 0.5e(s-d).
  subroutine add_boundaries()
    integer, parameter :: ds(11) = [1, 2, 3, 4, 6, 7, 10, 13, 15, 16, 17]
    integer :: i, s, d
    do i = 1, size(ds)
      d = ds(i)
      call add_around(0.1d0 - 0.5d0 * 10d0**(-d - 1))
      do s = 0, min(d, 17)
        call add_around(10d0**s - 0.5d0 * 10d0**(s - d))
      end do
    end do
    ! The F-edit overflow limits of the block print and the A files.
    call add_around(999.99995d0)
    call add_around(99.99995d0)
    call add_around(99.9995d0)
    call add_around(9.9995d0)
    call add_around(0.00005d0)
    call add_around(0.0005d0)
  end subroutine add_boundaries

  ! Values whose last kept digit is followed by an exact binary 5 (ties).
  subroutine add_ties()
    integer :: k
    do k = 0, 31
      call add_signed(real(2 * k + 1, real64) / 64d0)
    end do
    do k = 0, 12
      call add_signed(2.5d0 * 10d0**k)
    end do
    call add(1234.5d0)
    call add(0.125d0)
    call add(0.375d0)
    call add(0.0625d0)
    call add(0.03125d0)
    call add(0.00015625d0)
    do k = 44, 52
      call add_signed(2d0**k + 0.5d0)
      call add(2d0**k + 1.5d0)
      call add(2d0**(k - 2) + 0.25d0)
    end do
  end subroutine add_ties

  ! xorshift64: a fixed, portable sequence (shifts and exclusive ors only).
  integer(int64) function next_random()
    state = ieor(state, ishft(state, 13))
    state = ieor(state, ishft(state, -7))
    state = ieor(state, ishft(state, 17))
    next_random = state
  end function next_random

  ! Doubles of random sign and mantissa, binary exponents spread over -400..400 (and a denser
  ! band over -60..60, where matrix values live), plus short decimals k * 10^j.
  subroutine add_random_values()
    integer(int64), parameter :: mantissa_mask = 4503599627370495_int64  ! 2^52 - 1
    integer(int64) :: r, bits
    integer :: k, e
    do k = 1, 500
      r = next_random()
      if (k <= 100) then
        e = int(modulo(ishft(r, -53), 801_int64)) - 400
      else
        e = int(modulo(ishft(r, -53), 121_int64)) - 60
      end if
      bits = ior(ishft(int(1023 + e, int64), 52), iand(r, mantissa_mask))
      if (btest(r, 52)) bits = ibset(bits, 63)
      call add(transfer(bits, 1d0))
    end do
    do k = 1, 150
      r = next_random()
      e = int(modulo(ishft(r, -50), 31_int64)) - 15
      call add(real(modulo(ishft(r, -2), 1000000_int64), real64) * 10d0**e)
    end do
  end subroutine add_random_values

  subroutine write_table(file, fmt, w)
    character(*), intent(in) :: file, fmt
    integer, intent(in) :: w
    character(len=64) :: field
    integer :: u, i
    open(newunit=u, file=file, status='replace', action='write')
    write(u, '(a)') '# gfortran ' // fmt // ' (generated by tests/data/fortran/make_format_tables.f90)'
    do i = 1, n
      write(field, fmt) v(i)
      write(u, '(z16.16, " [", a, "]")') transfer(v(i), 0_int64), field(1:w)
    end do
    close(u)
  end subroutine write_table

end program make_format_tables
